// The parameter editor: the level sliders, the reduction mode, the constant-lumen box and the
// timer's times keep the settings record and tmid_time current and redraw the profile after each
// change. Everything goes through IEditorControls; a value set there from code runs its control's
// handler (only when the value really changes), so handlers nest inside ApplySettings.

#include "settings/ParameterEditor.h"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "util/Hilfsfunktionen.h"

namespace {

constexpr int kTopLevel = kMaxLevel;
constexpr double kMinutesPerDay = 1440.0;
constexpr qint64 kMsPerDay = 86400000;

// Mode items of the radio group, in their order.
constexpr int kItemOff = 0;
constexpr int kItemSignalOff = 1;
constexpr int kItemSignalOn = 2;
constexpr int kItemTimer = 3;
constexpr int kItemSDI = 4;

// "hh:nn" of a time given as a fraction of a day; only the time of day is shown. Rounding to the
// millisecond first keeps 20:59:59.9999 (a float's idea of 21:00) from showing as 20:59.
QString ClockTextOfDayFraction(double dayFraction) {
    qint64 ms = std::llround(dayFraction * double(kMsPerDay)) % kMsPerDay;
    if (ms < 0) ms += kMsPerDay;
    const qint64 minutes = ms / 60000;
    return QStringLiteral("%1:%2")
        .arg(minutes / 60, 2, 10, QLatin1Char('0'))
        .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

// The virtual-midnight entry as a fraction of a day; nullopt unless it is h:m with hours 0-23
// and minutes 0-59.
std::optional<double> ParseTimeOfDay(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral("^([0-9]+):([0-9]+)$"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch()) return std::nullopt;
    bool okH = false, okM = false;
    const int hours = m.captured(1).toInt(&okH);
    const int minutes = m.captured(2).toInt(&okM);
    if (!okH || !okM || hours > 23 || minutes > 59) return std::nullopt;
    return (hours * 60 + minutes) / kMinutesPerDay;
}

// Slider position of a level; a record from a file may hold any 32-bit value.
int LevelPosition(int32_t level) {
    return int(std::clamp<qint64>(qint64(kTopLevel) - level, 0, kTopLevel));
}

// The profile in words, for those who cannot see the graph: the mode, then each level with the
// clock time it begins at, as the graph draws it around the virtual midnight tmid.
QString ProfileDescription(const ProfileModel& m, double tmid, const UiLanguage& language) {
    QString mode;
    switch (m.mode()) {
        case ProfileMode::Timer:
            mode = language.pick("Reduction by timer", "Reduzierung durch Timer");
            break;
        case ProfileMode::SignalOff:
            mode =
                language.pick("Reduction at signal 0 V, drawn 3 h 30 min on each side of midnight",
                              "Reduzierung bei Signal 0 V, gezeichnet 3 h 30 min um Mitternacht");
            break;
        case ProfileMode::SignalOn:
            mode = language.pick(
                "Reduction at signal 230 V, drawn 3 h 30 min on each side of midnight",
                "Reduzierung bei Signal 230 V, gezeichnet 3 h 30 min um Mitternacht");
            break;
        case ProfileMode::Constant:
        case ProfileMode::Sdi:
            mode = language.pick("No reduction", "Keine Reduzierung");
            break;
        case ProfileMode::None:
            return ProfileModel::NoModeMessage(language);
    }
    const char* const stages[][2] = {{"power-on level", "Einschaltwert"},
                                     {"reduction 1", "Reduzierung 1"},
                                     {"reduction 2", "Reduzierung 2"}};
    QStringList parts{
        mode, language.pick("from switch-on: power-on level %1", "ab Einschalten: Einschaltwert %1")
                  .arg(m.pon())};
    for (const LevelChange& c : m.changes())
        parts << language.pick("from %1: %2 %3", "ab %1: %2 %3")
                     .arg(ClockTextOfDayFraction(tmid + c.step * 5.0 / kMinutesPerDay),
                          language.pick(stages[c.stage][0], stages[c.stage][1]))
                     .arg(c.level);
    parts << language.pick("until switch-off", "bis Ausschalten");
    QString text = parts.join(QStringLiteral("; ")) + QLatin1Char('.');
    if (!m.message().isEmpty()) text += QLatin1Char(' ') + m.message();
    return text;
}

}  // namespace

TParameterEditor::TParameterEditor(IEditorControls& controls, TECGSettings& settings,
                                   const UiLanguage& language, Hooks hooks)
    : controls_(controls), settings_(settings), language_(language), hooks_(std::move(hooks)) {}

TParameterEditor::~TParameterEditor() = default;

void TParameterEditor::CreateGraph() {
    TarnelGraphic = std::make_unique<TNSBGDyn>(100, 370, 500, 500);
}

void TParameterEditor::LevelChange(EditorSlider slider, int32_t TECGSettings::*field) {
    const int32_t value = kTopLevel - controls_.sliderPosition(slider);
    settings_.*field = value;
    controls_.setLevelEditText(slider, QString::number(value));
    RepaintProfile();
}

void TParameterEditor::PON_LevelChange() {
    LevelChange(EditorSlider::PON, &TECGSettings::PON_Level);
    // Only what is already pending: waiting for a new event would hold a change made from code
    // until the user next moves the mouse.
    HF_Clock().processEvents();
}

void TParameterEditor::Red_Level_1Change() {
    LevelChange(EditorSlider::Red1, &TECGSettings::Red_Level_1);
}

void TParameterEditor::Red_Level_2Change() {
    LevelChange(EditorSlider::Red2, &TECGSettings::Red_Level_2);
}

void TParameterEditor::rgRedModeClick() {
    ModeHandling(ModeSender::RadioGroup);
}

void TParameterEditor::CB_CLFCClick() {
    ModeHandling(ModeSender::CheckBox);
}

void TParameterEditor::ModeHandling(ModeSender sender) {
    auto enableSender = [&](bool on) {
        if (sender == ModeSender::RadioGroup)
            controls_.setModeEnabled(on);
        else
            controls_.setClfcEnabled(on);
    };
    enableSender(false);

    auto apply = [&](int32_t featureWord, bool timeControls, bool red1, bool red2) {
        settings_.Feature_Word = featureWord;
        ShowTimeControls(timeControls);
        EnableReduction1(red1);
        EnableReduction2(red2);
    };
    switch (controls_.modeItem()) {
        case kItemOff:
            apply(fwConstantLumen, false, false, false);
            break;
        case kItemSignalOff:
            apply(fwSignalOff | fwConstantLumen, false, true, false);
            break;
        case kItemSignalOn:
            apply(fwSignalOn | fwConstantLumen, false, true, false);
            break;
        case kItemTimer:
            apply(fwTimer | fwConstantLumen, true, true, true);
            break;
        case kItemSDI:
            apply(fwSDI | fwConstantLumen, false, false, false);
            break;
        default:
            break;  // no item selected: nothing to derive
    }
    RepaintProfile();
    // The graph ignores bit 64, so clearing it after the repaint changes nothing drawn.
    if (!controls_.clfcChecked()) settings_.Feature_Word &= ~fwConstantLumen;

    enableSender(true);
}

void TParameterEditor::ED_VM_hoursChange() {
    UpdateTimes();
}
void TParameterEditor::ED_VM_minutesChange() {
    UpdateTimes();
}
void TParameterEditor::scrlTimeAChange() {
    UpdateTimes();
}
void TParameterEditor::scrlTimeBChange() {
    UpdateTimes();
}
void TParameterEditor::scrlTimeCChange() {
    UpdateTimes();
}
void TParameterEditor::scrlTimeDChange() {
    UpdateTimes();
}

void TParameterEditor::UpdateTimes() {
    const std::optional<double> t =
        ParseTimeOfDay(controls_.vmHoursText() + QLatin1Char(':') + controls_.vmMinutesText());
    if (!t) {
        // Times, labels and graph stay as they were until the entry is valid again.
        controls_.setVmEditsInvalid(true);
        tmid_time = 1.0;
        return;
    }
    controls_.setVmEditsInvalid(false);
    tmid_time = *t > 0.5 ? *t : *t + 1.0;

    struct TimeSlot {
        EditorSlider slider;
        int32_t TECGSettings::*field;
        int sign;  // -1 before the virtual midnight, +1 after it
    };
    const TimeSlot timeSlots[] = {
        {EditorSlider::TimeA, &TECGSettings::Time_A, -1},
        {EditorSlider::TimeB, &TECGSettings::Time_B, +1},
        {EditorSlider::TimeC, &TECGSettings::Time_C, -1},
        {EditorSlider::TimeD, &TECGSettings::Time_D, +1},
    };
    for (const TimeSlot& s : timeSlots) {
        const int steps = controls_.sliderPosition(s.slider);
        settings_.*s.field = steps;
        controls_.setClockLabel(
            s.slider, ClockTextOfDayFraction(tmid_time + s.sign * 5.0 * steps / kMinutesPerDay));
    }
    RepaintProfile();
}

void TParameterEditor::RepaintProfile() {
    if (!TarnelGraphic) return;  // start-up has not created the graph yet
    const TECGSettings& s = settings_;
    const std::optional<QString> noMode = TarnelGraphic->PaintProfile(
        int8_t(uint8_t(s.Time_A)), int8_t(uint8_t(s.Time_B)), int8_t(uint8_t(s.Time_C)),
        int8_t(uint8_t(s.Time_D)), uint8_t(s.PON_Level), uint8_t(s.Red_Level_1),
        uint8_t(s.Red_Level_2), uint16_t(s.Feature_Word), language_);
    // The picture's words follow the picture: a call that draws nothing leaves both.
    if (!noMode)
        description_ =
            ProfileDescription(ProfileModel::FromSettings(s, language_), tmid_time, language_);
    ProfileScene scene = TarnelGraphic->scene();
    scene.description = description_;
    scene.name = language_.pick("Profile graph", "Profilgrafik");
    hooks_.showProfile(scene);
    if (noMode) hooks_.showMessage(*noMode);
}

void TParameterEditor::ShowFeatureWord(int AFeatureWord) {
    ShowTimeControls(false);
    controls_.setClfcChecked((AFeatureWord & fwConstantLumen) != 0);
    switch (AFeatureWord & 0x0F) {
        case 0:
            controls_.setModeItem(kItemOff);
            break;
        case fwTimer:
            controls_.setModeItem(kItemTimer);
            // Also when item 3 was already selected and no mode handling ran.
            ShowTimeControls(true);
            break;
        case fwSignalOn:
            controls_.setModeItem(kItemSignalOn);
            break;
        case fwSignalOff:
            controls_.setModeItem(kItemSignalOff);
            break;
        case fwSDI:
            controls_.setModeItem(kItemSDI);
            break;
        default:
            hooks_.showMessage(
                language_.pick("Several features activated at same time!",
                               "Verschiedene Features zur gleichen Zeit aktiviert!"));
            if (controls_.modeItem() == kItemTimer) ShowTimeControls(true);
            break;
    }
}

void TParameterEditor::ApplySettings(const TECGSettings& ASettings) {
    // A copy: callers pass settings_ itself, which the handlers below rewrite.
    const TECGSettings r = ASettings;
    ShowFeatureWord(r.Feature_Word);
    controls_.setSliderPosition(EditorSlider::PON, LevelPosition(r.PON_Level));
    controls_.setSliderPosition(EditorSlider::Red1, LevelPosition(r.Red_Level_1));
    controls_.setSliderPosition(EditorSlider::Red2, LevelPosition(r.Red_Level_2));
    controls_.setSliderPosition(EditorSlider::TimeA, r.Time_A);
    controls_.setSliderPosition(EditorSlider::TimeB, r.Time_B);
    controls_.setSliderPosition(EditorSlider::TimeC, r.Time_C);
    controls_.setSliderPosition(EditorSlider::TimeD, r.Time_D);
    RepaintProfile();
}

void TParameterEditor::ShowTimeControls(bool Value) {
    controls_.setTimeControlsShown(Value);
}
void TParameterEditor::EnableReduction1(bool Value) {
    controls_.setReduction1Enabled(Value);
}
void TParameterEditor::EnableReduction2(bool Value) {
    controls_.setReduction2Enabled(Value);
}
