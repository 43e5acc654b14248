#pragma once
// The rules of a night-setback profile: which mode a feature word means, how inconsistent timer
// times are corrected, and the level at each moment around the ECG's midnight. The profile graph
// draws from it and the whole-year view counts with it, so both always agree.

#include <QString>
#include <cstdint>
#include <vector>

#include "settings/ECGSettings.h"
#include "util/UiLanguage.h"

enum class ProfileMode {
    Timer,      // the ECG's timer, from its midnight
    SignalOff,  // reduction while the control line carries 0 V
    SignalOn,   // reduction while the control line carries 230 V
    Constant,   // reduction off: the power-on level all night
    Sdi,        // no reduction of its own: drawn like reduction off
    None,       // no mode the graph knows
};

// Stages of a profile: the power-on level and the two reductions.
enum ProfileStage { StagePowerOn = 0, StageReduction1 = 1, StageReduction2 = 2 };

// From this offset on (5-minute steps from midnight, negative before it) the level is `level`,
// that of `stage`.
struct LevelChange {
    int step;
    int level;
    int stage;
};

class ProfileModel {
  public:
    // Steps of 5 minutes on each side of midnight that a time may reach.
    static constexpr int kMaxSteps = kMaxTimeSteps;
    // What the graph shows for the signal modes, whose times the control line decides.
    static constexpr int kSignalShownSteps = 42;

    // The values as the graph receives them (low bytes; times signed). language picks the texts.
    static ProfileModel FromGraphArguments(int8_t TimeA, int8_t TimeB, int8_t TimeC, int8_t TimeD,
                                           uint8_t Pon, uint8_t Red1, uint8_t Red2,
                                           uint16_t Features, const UiLanguage& language);
    // A record narrowed as the editor hands it to the graph.
    static ProfileModel FromSettings(const TECGSettings& s, const UiLanguage& language);

    ProfileMode mode() const { return mode_; }
    // The warning of the last failing time check of a timer profile; empty when all passed.
    const QString& message() const { return message_; }
    // The answer for an unknown mode, in the language asked for.
    static QString NoModeMessage(const UiLanguage& language);

    // Corrected times (steps) and the levels.
    int timeA() const { return a_; }
    int timeB() const { return b_; }
    int timeC() const { return c_; }
    int timeD() const { return d_; }
    int pon() const { return pon_; }
    int red1() const { return red1_; }
    int red2() const { return red2_; }
    bool reduction1Present() const { return red1Present_; }
    bool reduction2Present() const { return red2Present_; }
    // The highest level the mode shows (the graph's scale).
    int topLevel() const;
    // True when the ECG itself decides when to reduce (timer) or never reduces; false for the
    // signal modes, where the control line decides.
    bool predictable() const {
        return mode_ == ProfileMode::Timer || mode_ == ProfileMode::Constant ||
               mode_ == ProfileMode::Sdi;
    }

    // The level as a step function from the power-on level: the changes in time order. For the
    // signal modes the reduction the graph shows for illustration (42 steps on each side).
    const std::vector<LevelChange>& changes() const { return changes_; }
    // The level at a moment minutes after the midnight (negative: before it).
    int levelAt(double minutesFromMidnight) const;

  private:
    ProfileMode mode_ = ProfileMode::None;
    QString message_;
    int a_ = 0, b_ = 0, c_ = 0, d_ = 0;
    int pon_ = 0, red1_ = 0, red2_ = 0;
    bool red1Present_ = false, red2Present_ = false;
    std::vector<LevelChange> changes_;
};
