#pragma once
// The parameter editor's logic over IEditorControls: every control change updates the settings
// record it was given (and tmid_time) at once and repaints the profile graph.

#include <QString>
#include <functional>
#include <memory>

#include "ports/Ports.h"
#include "settings/ECGSettings.h"
#include "settings/NightSetbackGraphicDyn.h"

class TParameterEditor {
  public:
    struct Hooks {
        // Where a computed profile is shown.
        std::function<void(const ProfileScene&)> showProfile = [](const ProfileScene&) {};
        // A modal message (graph failure, conflicting mode bits).
        std::function<void(const QString&)> showMessage = [](const QString&) {};
    };

    // settings and language are the owner's and outlive the editor; language picks the graph's
    // and the messages' texts.
    TParameterEditor(IEditorControls& controls, TECGSettings& settings, const UiLanguage& language,
                     Hooks hooks);
    ~TParameterEditor();
    TParameterEditor(const TParameterEditor&) = delete;
    TParameterEditor& operator=(const TParameterEditor&) = delete;

    // Until the graph exists (start-up), changes update the record but draw nothing.
    void CreateGraph();

    // ---- the controls' change handlers ----
    void PON_LevelChange();
    void Red_Level_1Change();
    void Red_Level_2Change();
    void rgRedModeClick();
    void CB_CLFCClick();
    void ED_VM_hoursChange();
    void ED_VM_minutesChange();
    void scrlTimeAChange();
    void scrlTimeBChange();
    void scrlTimeCChange();
    void scrlTimeDChange();

    void ApplySettings(const TECGSettings& ASettings);
    void RepaintProfile();
    void UpdateTimes();
    void ShowFeatureWord(int AFeatureWord);
    void ShowTimeControls(bool Value);
    void EnableReduction1(bool Value);
    void EnableReduction2(bool Value);

    double tmid_time = 1.0;
    std::unique_ptr<TNSBGDyn> TarnelGraphic;

  private:
    enum class ModeSender { RadioGroup, CheckBox };
    void ModeHandling(ModeSender sender);
    void LevelChange(EditorSlider slider, int32_t TECGSettings::*field);

    IEditorControls& controls_;
    TECGSettings& settings_;
    const UiLanguage& language_;
    Hooks hooks_;
    QString description_;  // the graph in words
};
