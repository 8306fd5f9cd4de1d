// Inspects arbitrary bytes against the test catalog. Every text either fails with a
// sentence or yields findings sorted by name whose verified entries are exactly the
// accepted flags.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string_view>

#include "graphics/catalog.hpp"

namespace {

using namespace kelva;

// Feeds each fuzz input to the inspector with the built catalog and aborts on a broken rule, which
// is how the fuzzer notices a failure. A successful inspection goes through checkInspection; a
// refused text must instead carry a message ending in a full stop.
void require(bool condition) {
    if (!condition) std::abort();
}

bool isStatus(std::string_view status) {
    // Built on the first call and kept for later inputs; the views point at literals, which live
    // as long as the program.
    static const std::set<std::string_view> statuses{"Verified", "Allowed",    "Unverified", "Unsupported",
                                                     "Invalid",  "Deprecated", "Duplicate",  "Conflict"};
    return statuses.contains(status);
}

void checkInspection(const kelva::core::Inspection& inspection) {
    require(inspection.Findings.has_value() && inspection.Accepted.has_value());
    const auto& findings = *inspection.Findings;
    // Equal neighbours pass, so a name may occur in several findings.
    require(std::ranges::is_sorted(findings, {}, &kelva::core::Finding::Key));
    std::size_t verified = 0;
    for (const kelva::core::Finding& finding : findings) {
        require(isStatus(finding.Status));
        if (finding.Status != "Verified") continue;
        ++verified;
        const auto accepted = inspection.Accepted->find(std::string(finding.Key));
        require(accepted != inspection.Accepted->end() && accepted->second == finding.Value);
    }
    // The loop showed that each verified finding is accepted; equal counts show the reverse. Two
    // verified against three accepted fails, as does one name verified twice, since the map holds
    // it once.
    require(verified == inspection.Accepted->size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The size travels with the view because the input has no terminator and may contain zero
    // bytes.
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto inspection = kelva::graphics::inspect(kelva::graphics::buildCatalog("version-7e57ca7a1060"), text);
    if (inspection) {
        checkInspection(*inspection);
    } else {
        require(!inspection.error().message.empty() && inspection.error().message.ends_with('.'));
    }
    return 0;
}
