#pragma once
// The editor's controls as plain values, and the parameter editor on them: for tests of the
// editor's logic and of the operations whose result is what the editor then shows.

#include <QString>
#include <array>

#include "ports/Ports.h"
#include "settings/ECGSettings.h"
#include "settings/ParameterEditor.h"
#include "util/UiLanguage.h"

// The editor's controls as plain values. Setting a value from code runs the editor's handler
// when (and only when) the value changes, as the real controls do.
class FakeEditorControls final : public IEditorControls {
  public:
    TParameterEditor* logic = nullptr;
    // As the real controls start: the start-up levels, each slider at its inverted position.
    std::array<int, 7> positions{kMaxLevel - kStartupSettings.PON_Level,
                                 kMaxLevel - kStartupSettings.Red_Level_1,
                                 kMaxLevel - kStartupSettings.Red_Level_2,
                                 0,
                                 0,
                                 0,
                                 0};
    std::array<QString, 3> levelEdits{QString::number(kStartupSettings.PON_Level),
                                      QString::number(kStartupSettings.Red_Level_1),
                                      QString::number(kStartupSettings.Red_Level_2)};
    QString vmHours = QStringLiteral("00"), vmMinutes = QStringLiteral("30");
    bool vmInvalid = false;
    std::array<QString, 4> clockLabels{QStringLiteral("00:30"), QStringLiteral("00:30"),
                                       QStringLiteral("00:30"), QStringLiteral("00:30")};
    bool clfc = true;
    int mode = 0;
    bool modeEnabled = true, clfcEnabled = true;
    bool timeControlsShown = false;
    bool reduction1Enabled = false, reduction2Enabled = false;

    // A user's change: sets the value and runs the handler if it changed.
    void userSetSlider(EditorSlider s, int position) { setSliderPosition(s, position); }
    void userSetVm(const QString& hours, const QString& minutes);

    int sliderPosition(EditorSlider slider) const override { return positions[int(slider)]; }
    void setSliderPosition(EditorSlider slider, int position) override;
    void setLevelEditText(EditorSlider slider, const QString& text) override {
        levelEdits[int(slider)] = text;
    }
    QString vmHoursText() const override { return vmHours; }
    QString vmMinutesText() const override { return vmMinutes; }
    void setVmEditsInvalid(bool invalid) override { vmInvalid = invalid; }
    void setClockLabel(EditorSlider timeSlider, const QString& text) override {
        clockLabels[int(timeSlider) - int(EditorSlider::TimeA)] = text;
    }
    bool clfcChecked() const override { return clfc; }
    void setClfcChecked(bool checked) override;
    int modeItem() const override { return mode; }
    void setModeItem(int item) override;
    void setModeEnabled(bool enabled) override { modeEnabled = enabled; }
    void setClfcEnabled(bool enabled) override { clfcEnabled = enabled; }
    void setTimeControlsShown(bool shown) override { timeControlsShown = shown; }
    void setReduction1Enabled(bool enabled) override { reduction1Enabled = enabled; }
    void setReduction2Enabled(bool enabled) override { reduction2Enabled = enabled; }
};

// The parameter editor on fake controls, hooked to a context as the record's display: for the
// operations whose result is what the editor then shows.
struct EditorHarness {
    // ctx: anything with ECGSettings and Language; one with ApplySettings gets it pointed here.
    template <typename Context>
    EditorHarness(Context& ctx, IMainView& view, IDialogs& dialogs)
        : logic(controls, ctx.ECGSettings, ctx.Language,
                {[&view](const ProfileScene& scene) { view.showProfile(scene); },
                 [&dialogs](const QString& text) { dialogs.showMessage(text); }}) {
        controls.logic = &logic;
        if constexpr (requires { ctx.ApplySettings; })
            ctx.ApplySettings = [this](const TECGSettings& settings) {
                logic.ApplySettings(settings);
            };
    }
    FakeEditorControls controls;
    TParameterEditor logic;
};
