/*
 * Turns the levels, times and feature bits of a settings record into a mode, corrected times and a
 * list of level changes. FromSettings narrows the record and passes it to FromGraphArguments,
 * which fills the model; topLevel and levelAt then only read it. The correction leaves c <= a and
 * d <= b, so the changes come out in time order, and levelAt relies on that order to stop early.
 */
#include "settings/ProfileModel.h"

#include <algorithm>

QString ProfileModel::NoModeMessage(const UiLanguage& language) {
    return language.pick("No operation mode was defined!", "Kein Steuerungsmodus definiert!");
}

ProfileModel ProfileModel::FromSettings(const TECGSettings& s, const UiLanguage& language) {
    // Each time keeps only its low byte, read as signed: a stored 255 arrives as -1, which a timer
    // profile corrects to 0 with a message.
    return FromGraphArguments(
        int8_t(s.Time_A & 0xFF), int8_t(s.Time_B & 0xFF), int8_t(s.Time_C & 0xFF),
        int8_t(s.Time_D & 0xFF), uint8_t(s.PON_Level & 0xFF), uint8_t(s.Red_Level_1 & 0xFF),
        uint8_t(s.Red_Level_2 & 0xFF), uint16_t(s.Feature_Word & 0xFFFF), language);
}

ProfileModel ProfileModel::FromGraphArguments(int8_t TimeA, int8_t TimeB, int8_t TimeC,
                                              int8_t TimeD, uint8_t Pon, uint8_t Red1, uint8_t Red2,
                                              uint16_t Features, const UiLanguage& language) {
    ProfileModel m;
    m.pon_ = Pon;
    m.red1_ = Red1;
    m.red2_ = Red2;
    // Bits above the low byte play no part in the choice. The order of the tests is the
    // precedence: the timer bit wins over the signal bits, and those over fwSDI.
    const int f = Features & 0xFF;
    if (f & fwTimer) {
        m.mode_ = ProfileMode::Timer;
        // Checked and corrected in this order; each failing check replaces the message.
        int a = TimeA, b = TimeB, c = TimeC, d = TimeD;
        QString& msg = m.message_;
        if (a < 0) {
            a = 0;
            msg = language.pick("Time A red 1 is negative!", "Zeit A red 1 ist negativ!");
        }
        if (b < 0) {
            b = 0;
            msg = language.pick("Time B red 1 is negative!", "Zeit B red 1 ist negativ!");
        }
        if (c < 0) {
            c = 0;
            msg = language.pick("Time A red 2 is negative!", "Zeit A red 2 ist negativ!");
        }
        if (d < 0) {
            d = 0;
            msg = language.pick("Time B red 2 is negative!", "Zeit B red 2 ist negativ!");
        }
        if (a > kMaxSteps) {
            a = kMaxSteps;
            msg = language.pick("Time A red 1 is too long!", "Zeit A red 1 ist zu lange!");
        }
        if (b > kMaxSteps) {
            b = kMaxSteps;
            msg = language.pick("Time B red 1 is too long!", "Zeit B red 1 ist zu lange!");
        }
        // Must follow the checks on a and b, because it compares with their corrected values: A =
        // -3 with C = 10 gives a = 0, then c = 0, and the message about c replaces the one about
        // a.
        if (c > a) {
            c = a;
            msg = language.pick("Time A red 2 must not be longer than Time A red 1!",
                                "Zeit A red 2 darf nicht länger als Zeit A red 1 sein!");
        }
        if (d > b) {
            d = b;
            msg = language.pick("Time B red 2 must not be longer than Time B red 1!",
                                "Zeit B red 2 darf nicht länger als Zeit B red 1 sein!");
        }
        m.a_ = a;
        m.b_ = b;
        m.c_ = c;
        m.d_ = d;
        // With a = 4, b = 3, c = 2, d = 1 the changes fall at -20, -10, +5 and +15 minutes: red1,
        // red2, red1, power-on.
        m.red1Present_ = a != 0 || b != 0;
        m.red2Present_ = c != 0 || d != 0;
        // Reduction 2 lies inside reduction 1 and returns to it; without reduction 1 to the
        // power-on level.
        if (m.red1Present_) m.changes_.push_back({-a, m.red1_, StageReduction1});
        if (m.red2Present_) {
            m.changes_.push_back({-c, m.red2_, StageReduction2});
            if (m.red1Present_)
                m.changes_.push_back({d, m.red1_, StageReduction1});
            else
                m.changes_.push_back({d, m.pon_, StagePowerOn});
        }
        // When d equals b, this change shares its step with the return to reduction 1 and, coming
        // last, wins.
        if (m.red1Present_) m.changes_.push_back({b, m.pon_, StagePowerOn});
    } else if (f & (fwSignalOff | fwSignalOn)) {
        // With both signal bits set, SignalOff is chosen.
        m.mode_ = (f & fwSignalOff) ? ProfileMode::SignalOff : ProfileMode::SignalOn;
        m.a_ = m.b_ = kSignalShownSteps;
        m.red1Present_ = true;
        m.changes_ = {{-kSignalShownSteps, m.red1_, StageReduction1},
                      {kSignalShownSteps, m.pon_, StagePowerOn}};
    } else if ((f & ~fwConstantLumen) == 0) {
        m.mode_ = ProfileMode::Constant;
    } else if (f & fwSDI) {
        m.mode_ = ProfileMode::Sdi;
    } else {
        m.mode_ = ProfileMode::None;
    }
    return m;
}

int ProfileModel::topLevel() const {
    switch (mode_) {
        case ProfileMode::Timer:
            return std::max({pon_, red1_, red2_});
        case ProfileMode::SignalOff:
        case ProfileMode::SignalOn:
            return std::max(pon_, red1_);
        default:
            return pon_;
    }
}

int ProfileModel::levelAt(double minutesFromMidnight) const {
    // Changes at the same step apply in order, so a reduction 2 starting with reduction 1 wins.
    int level = pon_;
    for (const LevelChange& c : changes_) {
        // A change counts from its exact moment on: step -2 already applies at -10 minutes.
        if (5.0 * c.step > minutesFromMidnight) break;
        level = c.level;
    }
    return level;
}
