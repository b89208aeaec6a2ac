/*
 * Keeps the reports in one list in order of arrival, which the tests then count or search from the
 * newest back.
 */
#include "ToolWindowSupport.h"

namespace vl4::test {

void RecordingHost::OnEqSettingsChanged(const std::string& presetName, const CEqSettings* values) {
    HostReport r{HostCall::EqSettingsChanged, presetName};
    // With null values, hasValues stays false.
    if (values) {
        r.hasValues = true;
        r.values.CopyFrom(values);
    }
    reports.push_back(std::move(r));
}

void RecordingHost::OnVocalLevelChanged(int level) {
    HostReport r{HostCall::VocalLevelChanged};
    r.level = level;
    reports.push_back(std::move(r));
}

int RecordingHost::Count(HostCall call) const {
    int n = 0;
    for (const auto& r : reports) n += r.call == call;
    return n;
}

// Points into reports, so a later report may leave it dangling.
const HostReport* RecordingHost::Last(HostCall call) const {
    for (auto it = reports.rbegin(); it != reports.rend(); ++it)
        if (it->call == call) return &*it;
    return nullptr;
}

}  // namespace vl4::test
