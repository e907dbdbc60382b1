#include "FaultInjector.h"

#include "HecrCodec.h"
#include "PecrCodec.h"

namespace tsxsim {

bool FaultInjector::shouldAnswer(const Request &request)
{
    bool answer = !fFaults.silent;
    for (std::size_t i = 0; i < fFaults.ignoreFirst.size(); ++i) {
        const FaultRule<unsigned> &rule = fFaults.ignoreFirst[i];
        if (rule.selector.matches(request) && ++fIgnoreCounts[i] <= rule.value)
            answer = false;
    }
    return answer;
}

std::optional<std::uint16_t> FaultInjector::errorFor(const Request &request) const
{
    if (request.pecr)
        return std::nullopt; // a Pecr answer has no error form
    if (const auto *rule = findRule(fFaults.errors, request))
        return rule->value;
    return std::nullopt;
}

std::optional<ReportKind> FaultInjector::reportBefore(const Request &request) const
{
    if (const auto *rule = findRule(fFaults.reportsBefore, request))
        return rule->value;
    return std::nullopt;
}

std::optional<ReportKind> FaultInjector::reportJoined(const Request &request,
                                                      const OutFrame &answer, bool &before) const
{
    before = answer.kind == OutFrame::Kind::Ack;
    const auto *rule = findRule(before ? fFaults.reportsBeforeAck : fFaults.reportsAfter, request);
    if (!rule)
        return std::nullopt;
    return rule->value;
}

void FaultInjector::joinReport(Transmission &transmission, const Bytes &report, bool before)
{
    if (transmission.bursts.empty())
        return;
    Bytes &bytes = transmission.bursts.back().bytes;
    bytes.insert(before ? bytes.begin() : bytes.end(), report.begin(), report.end());
    const auto answerLine = transmission.log.end() - 1;
    transmission.log.insert(before ? answerLine : transmission.log.end(), {"tx", report});
}

Bytes FaultInjector::garbageBytes(std::size_t count)
{
    // 0x10..0x6F: no frame start (0x02, 0x03, 0xAA, 0xAB) and no Pecr body byte.
    Bytes bytes(count);
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<std::uint8_t>(0x10 + (i * 7) % 0x60);
    return bytes;
}

void FaultInjector::damage(const Request &request, const OutFrame &answer, Bytes &packed) const
{
    const bool badCrc = findRule(fFaults.badCrc, request) != nullptr;
    const bool badSum = findRule(fFaults.badHeaderSum, request) != nullptr;
    if (answer.kind == OutFrame::Kind::Hecr && packed.size() >= HecrCodec::kHeaderLength) {
        if (badSum)
            packed[HecrCodec::kHeaderSumOffset] ^= 0x01;
        // A frame without data carries no CRC.
        if (badCrc && packed.size() > HecrCodec::kHeaderLength)
            packed.back() ^= 0x01;
    } else if (answer.kind == OutFrame::Kind::Pecr && packed.size() == PecrCodec::kFrameLength) {
        // Bit 0 of the checksum's first byte; bit 7 stays set as on every body byte.
        if (badCrc)
            packed[PecrCodec::kFrameChecksumOffset] ^= 0x01;
    }
}

Transmission FaultInjector::shape(const Request &request, const OutFrame &answer, Bytes packed,
                                  TimePoint earliest) const
{
    damage(request, answer, packed);
    Transmission transmission;
    transmission.due = earliest;
    if (const auto *rule = findRule(fFaults.delaysMs, request))
        transmission.due += Millis(rule->value);
    // The garbage goes out in one write with the answer's first burst: a host that ends a
    // burst after a short quiet gap must find both in it, as a module sending them without a
    // pause would give them.
    Bytes first;
    if (const auto *rule = findRule(fFaults.garbage, request)) {
        first = garbageBytes(static_cast<std::size_t>(rule->value));
        if (!first.empty())
            transmission.log.push_back({"tx-raw", first});
    }
    transmission.log.push_back({"tx", packed});
    const auto *split = findRule(fFaults.splitGapMs, request);
    const auto middle = split && packed.size() >= 2
                            ? packed.begin() + static_cast<long>(packed.size() / 2)
                            : packed.end();
    first.insert(first.end(), packed.begin(), middle);
    transmission.bursts.push_back({std::move(first), 0});
    if (middle != packed.end())
        transmission.bursts.push_back({Bytes(middle, packed.end()), split->value});
    return transmission;
}

} // namespace tsxsim
