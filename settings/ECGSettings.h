#pragma once
// The night-setback profile of one ECG: the unit of exchange of the whole program.

#include <cstdint>

// The highest level of an ECG: full light (0 is off).
inline constexpr int32_t kMaxLevel = 254;
// The longest timer time, in 5-minute steps on each side of the virtual midnight: 8 h 30 min.
inline constexpr int32_t kMaxTimeSteps = 102;

// Bits of Feature_Word.
inline constexpr int32_t fwTimer = 0x01;
inline constexpr int32_t fwSignalOn = 0x02;
inline constexpr int32_t fwSignalOff = 0x04;
inline constexpr int32_t fwSDI = 0x08;
inline constexpr int32_t fwConstantLumen = 0x40;

struct TECGSettings {
    uint32_t NumECGinLuminaire = 0;
    int32_t PON_Level = 0;
    int32_t Red_Level_1 = 0;
    int32_t Red_Level_2 = 0;
    int32_t Time_A = 0;  // 5-minute steps before the virtual midnight
    int32_t Time_B = 0;  // 5-minute steps after it
    int32_t Time_C = 0;
    int32_t Time_D = 0;
    int32_t Feature_Word = 0;

    bool operator==(const TECGSettings&) const = default;
};

// What the program starts with: reduction off, constant lumen.
inline constexpr TECGSettings kStartupSettings{0, kMaxLevel, 127, 63, 0, 0, 0, 0, fwConstantLumen};
