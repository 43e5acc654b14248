// Placeholder until this unit is written.
#include "settings/EditorControlsQt.h"
// Keeps slider positions, the check state and the selected mode in a private record, so each
// getter returns what its setter last stored, or the initial value. The remaining calls ignore
// their arguments, and the queries among them give fixed answers.
struct EditorControlsQt::Impl { int pos[7] = {0,127,191,0,0,0,0}; bool clfc = true; int mode = 0; };
EditorControlsQt::EditorControlsQt(QWidget*) : d(new Impl) {}
// Impl is a complete type only in this unit, so the delete belongs here.
EditorControlsQt::~EditorControlsQt() { delete d; }
void EditorControlsQt::setController(MainController*) {}
bool EditorControlsQt::setText(UiText, const QString&) { return false; }
QWidget* EditorControlsQt::widget(EditorSlider) const { return nullptr; }
// The enumerator is the unchecked array index, so it must convert to 0 through 6.
int EditorControlsQt::sliderPosition(EditorSlider s) const { return d->pos[int(s)]; }
void EditorControlsQt::setSliderPosition(EditorSlider s, int p) { d->pos[int(s)] = p; }
void EditorControlsQt::setLevelEditText(EditorSlider, const QString&) {}
QString EditorControlsQt::vmHoursText() const { return QStringLiteral("00"); }
// With the hours this gives 00:30, which UpdateTimes turns into 30/1440 + 1, about 1.021.
QString EditorControlsQt::vmMinutesText() const { return QStringLiteral("30"); }
void EditorControlsQt::setVmEditsInvalid(bool) {}
void EditorControlsQt::setClockLabel(EditorSlider, const QString&) {}
bool EditorControlsQt::clfcChecked() const { return d->clfc; }
void EditorControlsQt::setClfcChecked(bool c) { d->clfc = c; }
int EditorControlsQt::modeItem() const { return d->mode; }
void EditorControlsQt::setModeItem(int i) { d->mode = i; }
void EditorControlsQt::setModeEnabled(bool) {}
void EditorControlsQt::setClfcEnabled(bool) {}
void EditorControlsQt::setTimeControlsShown(bool) {}
void EditorControlsQt::setReduction1Enabled(bool) {}
void EditorControlsQt::setReduction2Enabled(bool) {}
