// The USB foot pedal in the main window: connected at start-up and whenever a
// HID device arrives or leaves; its presses drive the transport and the loops.
#include "common/MessageBoxes.h"
#include "common/ToolHelpers.h"
#include "mainwindow/Veltrano4Dlg.h"
#include "practise/CommandIds.h"

namespace mb = vl4::ui::mb;

void CVeltrano4Dlg::StartFootPedal() {
    if (!m_footPedal)
        m_footPedal = std::make_unique<vl4::hid::CFootPedal>(m_services.makePedalBus ? m_services.makePedalBus()
                                                                                     : nullptr);
    if (m_footPedal->RegisterNotifications(this) == 1)
        ShowMessage(this, kAppTitle, mb::kOk, "%s", vl4::hid::kPedalConnectedText);
}

vl4::ui::LRESULT CVeltrano4Dlg::OnDeviceChange(vl4::ui::WPARAM event, vl4::ui::LPARAM record) {
    if (!m_footPedal || record != vl4::hid::kDeviceInterfaceRecord) return 1;
    if (event == vl4::hid::kDeviceArrival) {
        if (m_footPedal->Connect() == 1)
            ShowMessage(this, kAppTitle, mb::kOk, "%s", vl4::hid::kPedalConnectedText);
    } else if (event == vl4::hid::kDeviceRemoveComplete) {
        m_footPedal->Connect();  // stops the reader when the pedal is gone
    }
    return 1;
}

vl4::ui::LRESULT CVeltrano4Dlg::OnFootPedalButton(vl4::ui::WPARAM wParam, vl4::ui::LPARAM lParam) {
    if (wParam != vl4::hid::kButtonPressed) return 1;
    switch (lParam) {
        case 1: OnCommand(cmd::OnLoopPrev); break;
        case 2:
            if (m_pPlayer && m_pPlayer->IsActive()) OnPause();
            else OnPlay();
            break;
        case 3: OnCommand(cmd::OnLoopNextNext); break;
        default: break;
    }
    return 1;
}
