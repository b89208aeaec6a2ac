#pragma once
// Helpers of the tool-window tests: a host window that records what the equaliser
// window and the vocal strip report to it, and a recording equaliser effect target.
#include <QWidget>
#include <string>
#include <vector>

#include "engine/EqSettings.h"
#include "tools/VeltranoEQProDlg.h"
#include "tools/VocalReductionDlg.h"

namespace vl4::test {

enum class HostCall { EqSettingsChanged, ReapplyEq, VocalLevelChanged };

struct HostReport {
    HostCall call;
    std::string name;     // EqSettingsChanged: the preset name
    bool hasValues = false;
    CEqSettings values;   // a copy of the values reported
    int level = 0;        // VocalLevelChanged
};

// Serves as the tool windows' parent and host.
class RecordingHost : public QWidget, public IEqHost, public IVocalLevelHost {
public:
    void OnEqSettingsChanged(const std::string& presetName, const CEqSettings* values) override;
    void OnReapplyEq() override { reports.push_back({HostCall::ReapplyEq}); }
    void OnVocalLevelChanged(int level) override;
    std::vector<HostReport> reports;
    int Count(HostCall call) const;
    const HostReport* Last(HostCall call) const;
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
