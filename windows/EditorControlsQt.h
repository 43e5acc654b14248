#pragma once
// The editor's real Qt controls on the main window, at their places and in their fonts, and the
// IEditorControls port over them. Each control carries its design name as objectName
// ("PON_Level", "rgRedModeItem3", "ED_VM_hours", ...).

#include <QWidget>
#include <memory>

#include "ports/Ports.h"

class TParameterEditor;

class EditorControlsQt final : public IEditorControls {
  public:
    // Creates the controls as children of parent (the main window's client area).
    explicit EditorControlsQt(QWidget* parent);
    ~EditorControlsQt() override;
    // The controls belong to their parent window; this object only points at them.
    EditorControlsQt(const EditorControlsQt&) = delete;
    EditorControlsQt& operator=(const EditorControlsQt&) = delete;
    // The editor logic whose handlers the controls' change events run. Null until it exists.
    void setEditor(TParameterEditor* editor);
    // Sets a language text of the editor; false when the target is not one of its controls.
    bool setText(UiText target, const QString& text);
    // The control behind a slider, for tests that drive the real widgets.
    QWidget* widget(EditorSlider slider) const;
    // Types a virtual midnight into the two edits, as a user would (their handling runs).
    void setVirtualMidnight(int hours, int minutes);
    // The words after the virtual midnight's caption that name its two boxes for a screen reader
    // ("hours", "minutes" in the window's language).
    void setVirtualMidnightNames(const QString& hours, const QString& minutes);

    int sliderPosition(EditorSlider slider) const override;
    void setSliderPosition(EditorSlider slider, int position) override;
    void setLevelEditText(EditorSlider slider, const QString& text) override;
    QString vmHoursText() const override;
    QString vmMinutesText() const override;
    void setVmEditsInvalid(bool invalid) override;
    void setClockLabel(EditorSlider timeSlider, const QString& text) override;
    bool clfcChecked() const override;
    void setClfcChecked(bool checked) override;
    int modeItem() const override;
    void setModeItem(int item) override;
    void setModeEnabled(bool enabled) override;
    void setClfcEnabled(bool enabled) override;
    void setTimeControlsShown(bool shown) override;
    void setReduction1Enabled(bool enabled) override;
    void setReduction2Enabled(bool enabled) override;

  private:
    struct Impl;
    std::unique_ptr<Impl> d;
    QString vmHoursName_, vmMinutesName_;
};
