#include "player/frame_stats.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/text.hpp"

namespace kelva::player {
namespace {

struct Stream {
    std::vector<double> intervals;  // the positive ones, in row order
    double sum = 0;                 // their total in milliseconds, added in row order
};

// White space around a cell, trimmed without the Unicode scan for the usual plain cell.
std::string_view trimmed(std::string_view cell) {
    const auto plain = [](char c) { return c > ' ' && c < '\x7f'; };
    if (!cell.empty() && plain(cell.front()) && plain(cell.back())) return cell;
    return core::trimSpace(cell);
}

std::string_view headerName(std::string_view cell) {
    if (cell.starts_with("\xEF\xBB\xBF")) cell.remove_prefix(3);
    return core::trimSpace(cell);
}

// Powers of ten that a double holds exactly.
constexpr std::array<double, 23> exactTens = [] {
    std::array<double, 23> tens{};
    double ten = 1;
    for (double& value : tens) {
        value = ten;
        ten *= 10;
    }
    return tens;
}();

// PresentMon pads every number to 14 decimals. Zeros at the end of a plain fraction change
// nothing in its value, and without them most cells fit the direct reading below.
std::string_view withoutPadding(std::string_view text) {
    const std::size_t point = text.find('.');
    if (point == std::string_view::npos || text.find_first_not_of("0123456789", point + 1) != std::string_view::npos) {
        return text;
    }
    while (text.size() > point + 2 && text.back() == '0') text.remove_suffix(1);
    return text;
}

// A decimal floating-point number that is finite and not negative. Plain decimals of up to
// 15 digits are read directly: an integer below 2^53 divided by an exact power of ten is
// the correctly rounded value, as from_chars would give.
std::optional<double> frameInterval(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    text = withoutPadding(text);
    std::uint64_t digits = 0;
    std::size_t count = 0, point = text.size(), i = 0;
    for (; i < text.size() && count <= 15; ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            digits = digits * 10 + static_cast<std::uint64_t>(c - '0');
            ++count;
        } else if (c == '.' && point == text.size()) {
            point = i;
        } else {
            break;
        }
    }
    if (i == text.size() && count > 0 && count <= 15) {
        const std::size_t decimals = point == text.size() ? 0 : text.size() - point - 1;
        return static_cast<double>(digits) / exactTens[decimals];
    }
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    if (!std::isfinite(value) || value < 0) return std::nullopt;
    return value;
}

// Byte equality of two short texts without a call.
bool sameBytes(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i]) return false;
    }
    return true;
}

bool isCandidate(const Stream& stream) {
    const double seconds = stream.sum / 1000;
    return stream.intervals.size() >= 100 && seconds >= 59 && seconds <= 61;
}

core::Stats statistics(Stream& stream) {
    std::vector<double>& intervals = stream.intervals;
    const std::size_t n = intervals.size();
    const std::size_t k = (n + 99) / 100;
    // Only the k largest need their order: they are added from the smallest to the largest.
    const auto slowest = intervals.end() - static_cast<std::ptrdiff_t>(k);
    std::nth_element(intervals.begin(), slowest, intervals.end());
    std::sort(slowest, intervals.end());
    double slow = 0;
    for (auto it = slowest; it != intervals.end(); ++it) slow += *it;
    core::Stats stats;
    stats.Seconds = stream.sum / 1000;
    stats.FPS = static_cast<double>(n) / stats.Seconds;
    stats.Low = static_cast<double>(k) * 1000 / slow;
    return stats;
}

}  // namespace

core::Result<core::Stats> measurePlayer(ByteSource& csv, std::uint32_t pid) {
    CsvReader reader(csv);
    if (auto header = reader.next(); !header || !*header) return core::fail("No capture data.");
    std::optional<std::size_t> keyColumn, processColumn, capitalInterval, lowerInterval;
    for (std::size_t i = 0; i < reader.size(); ++i) {
        const std::string_view name = headerName(reader[i]);
        if (name == "SwapChainAddress") keyColumn = i;
        if (name == "ProcessID") processColumn = i;
        if (name == "MsBetweenPresents") capitalInterval = i;
        if (name == "msBetweenPresents") lowerInterval = i;
    }
    // PresentMon writes its 1.x metric set with "msBetweenPresents"; its newer default set
    // and some older tools write "MsBetweenPresents", which wins when both are there.
    const std::optional<std::size_t> intervalColumn = capitalInterval ? capitalInterval : lowerInterval;
    if (!intervalColumn || (pid != 0 && !processColumn)) return core::fail("Expected a PresentMon v1 metrics CSV.");

    const std::string expected = std::to_string(pid);
    std::map<std::string, Stream, std::less<>> streams;
    // The streams of the last rows, looked at before the table, starting after the last
    // one used: PresentMon interleaves the rows of a few swap chains.
    std::array<std::pair<std::string, Stream*>, 4> recent{};
    std::size_t recentCount = 0, lastRecent = 0;
    const auto streamOf = [&](std::string_view key) {
        for (std::size_t tried = 0; tried < recentCount; ++tried) {
            lastRecent = lastRecent + 1 < recentCount ? lastRecent + 1 : 0;
            if (sameBytes(recent[lastRecent].first, key)) return recent[lastRecent].second;
        }
        auto found = streams.find(key);
        if (found == streams.end()) found = streams.emplace(std::string(key), Stream{}).first;
        lastRecent = recentCount < recent.size() ? recentCount++ : (lastRecent + 1) % recent.size();
        recent[lastRecent] = {std::string(key), &found->second};
        return &found->second;
    };
    for (;;) {
        auto more = reader.next();
        if (!more) return core::fail(more.error());
        if (!*more) break;
        if (pid != 0 && !sameBytes(trimmed(reader[*processColumn]), expected)) {
            return core::fail("Unexpected Player process in capture. Repeat the run.");
        }
        const std::string_view key = keyColumn ? reader[*keyColumn] : std::string_view();
        const auto interval = frameInterval(trimmed(reader[*intervalColumn]));
        if (!interval) return core::fail("Invalid frame interval.");
        if (*interval == 0) continue;
        Stream* const current = streamOf(key);
        current->intervals.push_back(*interval);
        current->sum += *interval;
    }

    Stream* chosen = nullptr;
    bool tied = false;
    for (auto& [key, stream] : streams) {
        if (!isCandidate(stream)) continue;
        if (!chosen || stream.intervals.size() > chosen->intervals.size()) {
            chosen = &stream;
            tied = false;
        } else if (stream.intervals.size() == chosen->intervals.size()) {
            tied = true;
        }
    }
    if (!chosen)
        return core::fail("Incomplete 60-second capture. Keep Roblox running in the foreground and try again.");
    if (tied) return core::fail("Multiple equally active frame streams. Close other views and repeat the run.");
    return statistics(*chosen);
}

}  // namespace kelva::player
