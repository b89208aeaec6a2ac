#pragma once
// Helpers of the tool-window tests: a parent window that records the messages the
// tool windows send it, and a recording equaliser effect target.
#include <QWidget>
#include <string>
#include <vector>

#include "engine/EqSettings.h"
#include "platform/ui/Messages.h"
#include "tools/VeltranoEQProDlg.h"

namespace vl4::test {

struct SentMessage {
    std::uint32_t msg;
    std::string name;     // WM_EQ_SETTINGS_CHANGED: the preset name
    bool hasValues = false;
    CEqSettings values;   // a copy of what lParam pointed at
    std::intptr_t wParam = 0;
};

class RecordingParent : public QWidget, public vl4::ui::MessageHandler {
public:
    vl4::ui::LRESULT OnMessage(std::uint32_t msg, vl4::ui::WPARAM wParam, vl4::ui::LPARAM lParam) override;
    std::vector<SentMessage> sent;
    int Count(std::uint32_t msg) const;
    const SentMessage* Last(std::uint32_t msg) const;
};

class RecordingEqTarget : public CEqEffectTarget {
public:
    void SetStages(const vl4::eq::SEqStages& stages) override {
        last = stages;
        ++calls;
    }
    vl4::eq::SEqStages last;
    int calls = 0;
};

}  // namespace vl4::test
