#pragma once
// The bus time a call of the box stands for: the DALI frames it takes at 1200 bit/s. Used by the
// simulated box (scenario key DaliFrames) and by the line benchmark for its floor. Standard
// library only.

#include <cstdint>
#include <span>

namespace kxsim::frames {

inline constexpr double kBitMs = 1000.0 / 1200.0;
// Start bit, 16 data bits, 2 stop bits; start bit, 8 data bits, 2 stop bits.
inline constexpr double kForwardMs = 19 * kBitMs;
inline constexpr double kBackwardMs = 11 * kBitMs;
// The answer starts 5.5 to 10.5 ms after the forward frame: the middle of it.
inline constexpr double kAnswerDelayMs = 8.0;
// Settling before the next forward frame: after a forward frame, after a backward frame.
inline constexpr double kAfterForwardMs = 13.5;
inline constexpr double kAfterBackwardMs = 5.5;
// A command without an answer, and a query with its answer (or the time its answer may take).
inline constexpr double kCommandMs = kForwardMs + kAfterForwardMs;
inline constexpr double kQueryMs = kForwardMs + kAnswerDelayMs + kBackwardMs + kAfterBackwardMs;

// A memory bank read: DTR1 (bank) and DTR0 (offset), then one READ MEMORY LOCATION per byte.
constexpr double ReadBytesMs(int bytes) {
    return 2 * kCommandMs + bytes * kQueryMs;
}
inline constexpr double kGtinMs = ReadBytesMs(6);
inline constexpr double kSerialMs = ReadBytesMs(8);
// No ECG: the first byte's query goes unanswered and the read stops.
inline constexpr double kNoAnswerMs = ReadBytesMs(1);

// The EEPROM cells addressed, in order: DTR1 whenever the high byte changes, DTR0 at the start
// of every run of consecutive addresses, one command (a write) or query (a read) per cell.
constexpr double CellsMs(std::span<const uint16_t> addresses, double perCellMs) {
    double ms = 0;
    for (size_t i = 0; i < addresses.size(); ++i) {
        if (i == 0 || addresses[i] >> 8 != addresses[i - 1] >> 8) ms += kCommandMs;
        if (i == 0 || addresses[i] != addresses[i - 1] + 1) ms += kCommandMs;
        ms += perCellMs;
    }
    return ms;
}
// A write is preceded by ENABLE WRITE MEMORY, sent twice.
constexpr double WriteMs(std::span<const uint16_t> addresses) {
    return 2 * kCommandMs + CellsMs(addresses, kCommandMs);
}
constexpr double ReadCellsMs(std::span<const uint16_t> addresses) {
    return CellsMs(addresses, kQueryMs);
}

}  // namespace kxsim::frames
