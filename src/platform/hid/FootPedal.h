#pragma once
// The USB foot pedal of the main window: finds it, reads its buttons on a
// thread of its own and posts each press and release to the owner window;
// tells the owner when HID devices arrive or leave.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/hid/PedalBus.h"
#include "platform/hid/PedalReader.h"
#include "platform/ui/Messages.h"

class QObject;
class QSocketNotifier;

namespace vl4::hid {

// wParam kButtonPressed or kButtonReleased, lParam the button 1..99.
inline constexpr std::uint32_t WM_FOOTPEDAL_BUTTON = vl4::ui::kWmUser + 10000;
// wParam kDeviceArrival or kDeviceRemoveComplete, lParam the record type.
inline constexpr std::uint32_t WM_DEVICECHANGE = 0x0219;
inline constexpr vl4::ui::WPARAM kDeviceArrival = 0x8000;
inline constexpr vl4::ui::WPARAM kDeviceRemoveComplete = 0x8004;
inline constexpr vl4::ui::LPARAM kDeviceInterfaceRecord = 5;

inline constexpr const char* kPedalConnectedText =
    "The Infinity Foot Pedal is now connected to Veltrano, and is ready for use.";

class CFootPedal {
public:
    // bus null: the system's devices through libudev.
    explicit CFootPedal(std::unique_ptr<PedalBus> bus = nullptr);
    ~CFootPedal();
    CFootPedal(const CFootPedal&) = delete;
    CFootPedal& operator=(const CFootPedal&) = delete;

    // Makes the window the owner, listens for device changes (when they cannot
    // be heard, the pedal works only when present now) and connects.
    int RegisterNotifications(QObject* window);
    // 1 when a pedal is present and its reader runs; 0 otherwise (any reader is then stopped).
    int Connect();
    // Opens the pedal of the stored path and starts the reader; nothing while one runs or without a path.
    void StartReader();
    // Ends the reader (at once, at the latest after PedalReader::kWakeMs) and closes the device.
    void StopReader();

    bool Running() const { return m_reader.Running(); }
    const std::string& DevicePath() const { return m_devicePath; }

private:
    void OnDeviceEvent();

    std::unique_ptr<PedalBus> m_bus;
    QObject* m_owner = nullptr;
    std::unique_ptr<QSocketNotifier> m_notifier;
    PedalReader m_reader;
    std::string m_devicePath;
};

}  // namespace vl4::hid
