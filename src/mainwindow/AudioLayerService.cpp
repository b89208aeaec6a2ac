// The main window's audio layer: the default output device through SDL2.
#include "mainwindow/Services.h"
#include "platform/audio/AudioDevice.h"

namespace vl4::mw {

namespace {
// Owns one output device and makes it the process default once Init succeeds. The destructor goes
// through Free, so the default does not keep pointing at a destroyed device.
class SdlAudioLayer : public AudioLayerService {
public:
    ~SdlAudioLayer() override { Free(); }
    std::uint32_t GetVersion() override { return vl4::audio::LayerVersion(); }
    bool Init(int /*device: always the default*/, int frequency, QObject*) override {
        // Created once and kept: Init after Free or after a failure reuses the same object.
        if (!m_device) m_device = vl4::audio::CreateSdlDevice();
        vl4::audio::DeviceConfig config;
        config.sampleRate = frequency;
        const vl4::audio::AudioError e = m_device->Init(config);
        // Stored on success too, so an older failure does not linger in ErrorGetCode.
        m_error = vl4::audio::ErrorNumber(e);
        if (e != vl4::audio::AudioError::Ok) return false;
        vl4::audio::SetDefaultDevice(m_device.get());
        return true;
    }
    int ErrorGetCode() override { return m_error; }
    void Free() override {
        if (!m_device) return;
        // A default set by someone else is left alone.
        if (vl4::audio::DefaultDevice() == m_device.get()) vl4::audio::SetDefaultDevice(nullptr);
        m_device->Free();
    }
    vl4::audio::AudioDevice* Device() override { return m_device && m_device->IsOpen() ? m_device.get() : nullptr; }

private:
    std::unique_ptr<vl4::audio::AudioDevice> m_device;
    int m_error = 0;
};
}  // namespace

std::shared_ptr<AudioLayerService> MakeSdlAudioLayer() { return std::make_shared<SdlAudioLayer>(); }

}  // namespace vl4::mw
