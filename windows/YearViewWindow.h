#pragma once
// The whole-year window: the current profile over the real nights of a year at a place, as a
// heat map (x the date, y the clock time from 12:00 to 12:00, colour the ECG's level) with dusk,
// dawn, each night's ECG midnight and the editor's virtual midnight over it; the figures per
// month and year; a suggested virtual midnight; PNG and CSV export. The counting is YearProfile's
// and what it says in words YearTexts' (settings/); this window arranges, paints and re-texts.

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "settings/ECGSettings.h"
#include "settings/YearProfile.h"
#include "util/UiLanguage.h"
#include "windows/YearHeatMap.h"

class IExportDialogs;
class QComboBox;
class QFontMetrics;
class QPainter;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTableWidget;

class TYearViewWindow final : public QWidget {
  public:
    // place: the remembered one, or none for the default; dialogs ask the exports' questions.
    TYearViewWindow(QWidget* owner, const std::optional<YearPlace>& place,
                    const UiLanguage& language, IExportDialogs& dialogs);
    ~TYearViewWindow() override;

    void SetLanguage(const UiLanguage& language);
    // The editor's record and virtual midnight (tmid_time); the picture and figures follow.
    void SetProfile(const TECGSettings& settings, double tmidTime);
    // Another place (as a choice of the list or typed coordinates do).
    void SetPlace(const YearPlace& place);
    void SetYear(int year);
    YearPlace place() const;

    // "Set into editor": the suggested virtual midnight as hours and minutes.
    std::function<void(int hours, int minutes)> onSetVirtualMidnight = [](int, int) {};
    // The user chose another place; the owner remembers it.
    std::function<void(const YearPlace&)> onPlaceChanged = [](const YearPlace&) {};

    // Each asks for the file and returns; the file is written on a thread of its own and a failure
    // told when it has ended.
    void ExportPng();
    void ExportCsv();
    bool exporting() const { return writing_ > 0; }
    // The picture as exported: the heat map with its legend under a caption with the place,
    // the year and the profile.
    QImage picture() const;
    QString pictureCaption() const;

    const YearProfile* profile() const { return profile_.get(); }
    YearHeatMap* heatMap() const { return map_; }
    std::optional<double> suggestedMidnightMinutes() const;

    QComboBox* cb_Place = nullptr;
    QDoubleSpinBox* edt_Latitude = nullptr;
    QDoubleSpinBox* edt_Longitude = nullptr;
    QComboBox* cb_TimeZone = nullptr;
    QSpinBox* edt_Year = nullptr;
    QComboBox* cb_Switching = nullptr;
    QDoubleSpinBox* edt_Elevation = nullptr;
    QComboBox* cb_Midnight = nullptr;
    QComboBox* cb_Curve = nullptr;
    QDoubleSpinBox* edt_Watts = nullptr;
    QLabel* lbl_Night = nullptr;
    QLabel* lbl_Notes = nullptr;
    QTableWidget* tbl_Figures = nullptr;
    QLabel* lbl_Suggestion = nullptr;
    QPushButton* Button_SetMidnight = nullptr;
    QPushButton* Button_ExportPng = nullptr;
    QPushButton* Button_ExportCsv = nullptr;
    QPushButton* Button_Close = nullptr;

  private:
    void retext();
    void recompute();    // new nights: place, year, switching, averaging, curve
    void showResults();  // picture, figures, notes after any change
    void showNight(int night);
    // The picture in words for a screen reader: the year's figures and what they rest on.
    void placeChosen(int index);
    void coordinatesEdited();
    YearOptions options() const;
    void exportBytes(const QString& title, const QString& proposedName, const QString& filter,
                     const QByteArray& bytes);
    void writeExport(const QString& path, const QByteArray& bytes);

    IExportDialogs& dialogs_;
    UiLanguage language_;
    TECGSettings settings_ = kStartupSettings;
    double tmid_ = 1.0;
    std::vector<YearPlace> places_;
    std::unique_ptr<YearProfile> profile_;
    YearHeatMap* map_ = nullptr;
    QLabel* labels_[9] = {};
    int pinnedNight_ = -1;
    bool updating_ = false;  // while the controls are set from code
    int writing_ = 0;        // exports whose file is being written
};
