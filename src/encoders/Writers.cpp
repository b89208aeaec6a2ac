/*
 * Turns the chosen output format into the matching writer object, which the caller then owns.
 */
#include "encoders/AacPipeWriter.h"
#include "encoders/AudioWriter.h"
#include "encoders/Mp3Writer.h"
#include "encoders/WavWriter.h"
#include "encoders/WmaWriter.h"

namespace vl4::encode {

std::unique_ptr<AudioWriter> CreateAudioWriter(const WriterSettings& settings) {
    switch (settings.format) {
        case OutputFormat::Mp3:
            return std::make_unique<Mp3Writer>(settings.mp3);
        case OutputFormat::Aac:
        case OutputFormat::Mp4: {
            // The settings are const, so the container flag goes into a copy.
            AacSettings aac = settings.aac;
            aac.mp4Container = settings.format == OutputFormat::Mp4;
            return std::make_unique<AacPipeWriter>(aac);
        }
        case OutputFormat::Wma:
            return std::make_unique<WmaWriter>(settings.wma);
        case OutputFormat::Wav:
            break;
    }
    // Wav and a format value outside the cases end here, so the result is never null.
    return std::make_unique<WavWriter>();
}

}  // namespace vl4::encode
