#include "windows/YearViewWindow.h"

#include <QBuffer>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>

#include "settings/YearPlace.h"
#include "util/TextFile.h"
#include "windows/AccessibleControls.h"
#include "windows/HistoryWindow.h"
#include "windows/Keyboard.h"
#include "windows/ScreenFit.h"
#include "windows/Theme.h"

namespace {

QString tr2(const UiLanguage& language, const char* en, const char* de) {
    return QString::fromUtf8(language.isEnglish() ? en : de);
}

// Numbers and dates as the program's language writes them: German with a decimal comma and
// dd.MM.yyyy, English with a point and ISO dates. The CSV export keeps its own fixed form.
QLocale LanguageLocale(const UiLanguage& language) {
    QLocale locale(language.isEnglish() ? QLocale(QLocale::English, QLocale::UnitedKingdom)
                                        : QLocale(QLocale::German, QLocale::Germany));
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale;
}

QString DateText(const UiLanguage& language, const QDate& date) {
    return date.toString(language.isEnglish() ? QStringLiteral("yyyy-MM-dd")
                                              : QStringLiteral("dd.MM.yyyy"));
}

QString NumberText(const UiLanguage& language, double value, int decimals) {
    return LanguageLocale(language).toString(value, 'f', decimals);
}

}  // namespace

// ---- the window -------------------------------------------------------------------------------

TYearViewWindow::TYearViewWindow(QWidget* owner, const std::optional<YearPlace>& place,
                                 const UiLanguage& language, IHistoryDialogs& dialogs)
    : QWidget(owner, Qt::Window), dialogs_(dialogs), language_(language) {
    setObjectName(QStringLiteral("YearView"));
    resize(1040, 940);
    SetAccessibleRole(this, QAccessible::Window);
    SecondaryWindowKeys::install(this);
    places_ = TimeZonePlaces();

    cb_Place = new QComboBox(this);
    cb_Place->addItem(QString());  // typed coordinates
    for (const YearPlace& p : places_)
        cb_Place->addItem(QStringLiteral("%1 (%2)").arg(p.name, QString::fromLatin1(p.timeZone)));
    cb_Place->setMaxVisibleItems(25);
    edt_Latitude = new QDoubleSpinBox(this);
    edt_Latitude->setRange(-90, 90);
    edt_Longitude = new QDoubleSpinBox(this);
    edt_Longitude->setRange(-180, 180);
    for (QDoubleSpinBox* e : {edt_Latitude, edt_Longitude}) {
        e->setDecimals(4);
        e->setSingleStep(0.5);
        e->setKeyboardTracking(false);
    }
    cb_TimeZone = new QComboBox(this);
    for (const QByteArray& id : QTimeZone::availableTimeZoneIds())
        cb_TimeZone->addItem(QString::fromLatin1(id));
    edt_Year = new QSpinBox(this);
    edt_Year->setRange(1900, 2100);
    edt_Year->setValue(QDate::currentDate().year());
    edt_Year->setKeyboardTracking(false);
    cb_Switching = new QComboBox(this);
    cb_Switching->addItems({QString(), QString(), QString()});
    edt_Elevation = new QDoubleSpinBox(this);
    edt_Elevation->setRange(-18, 10);
    edt_Elevation->setDecimals(3);
    edt_Elevation->setSingleStep(0.5);
    edt_Elevation->setValue(kSunsetElevation);
    edt_Elevation->setEnabled(false);
    edt_Elevation->setKeyboardTracking(false);
    edt_Elevation->setSuffix(QStringLiteral("°"));
    cb_Midnight = new QComboBox(this);
    for (int i = 0; i <= 7; ++i) cb_Midnight->addItem(QString());
    cb_Curve = new QComboBox(this);
    cb_Curve->addItems({QString(), QString()});
    edt_Watts = new QDoubleSpinBox(this);
    edt_Watts->setRange(0, 100000);
    edt_Watts->setDecimals(1);
    edt_Watts->setSuffix(QStringLiteral(" W"));
    edt_Watts->setKeyboardTracking(false);

    map_ = new YearHeatMap(this);
    lbl_Night = new QLabel(this);
    lbl_Night->setWordWrap(true);
    lbl_Night->setMinimumHeight(36);
    lbl_Notes = new QLabel(this);
    lbl_Notes->setWordWrap(true);
    tbl_Figures = new QTableWidget(13, 7, this);
    tbl_Figures->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab goes on to the buttons; the arrow keys move within the table.
    tbl_Figures->setTabKeyNavigation(false);
    tbl_Figures->verticalHeader()->setDefaultSectionSize(18);
    tbl_Figures->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    tbl_Figures->setMinimumHeight(18 * 14 + 8);
    lbl_Suggestion = new QLabel(this);
    lbl_Suggestion->setWordWrap(true);
    Button_SetMidnight = new QPushButton(this);
    Button_ExportPng = new QPushButton(this);
    Button_ExportCsv = new QPushButton(this);
    Button_Close = new QPushButton(this);

    for (QLabel*& l : labels_) l = new QLabel(this);
    QWidget* const labelled[9] = {cb_Place,     edt_Latitude, edt_Longitude, cb_TimeZone, edt_Year,
                                  cb_Switching, cb_Midnight,  cb_Curve,      edt_Watts};
    for (int i = 0; i < 9; ++i) labels_[i]->setBuddy(labelled[i]);
    auto* controls = new QGridLayout;
    controls->addWidget(labels_[0], 0, 0);
    controls->addWidget(cb_Place, 0, 1, 1, 3);
    controls->addWidget(labels_[1], 0, 4);
    controls->addWidget(edt_Latitude, 0, 5);
    controls->addWidget(labels_[2], 0, 6);
    controls->addWidget(edt_Longitude, 0, 7);
    controls->addWidget(labels_[3], 1, 0);
    controls->addWidget(cb_TimeZone, 1, 1);
    controls->addWidget(labels_[4], 1, 2);
    controls->addWidget(edt_Year, 1, 3);
    controls->addWidget(labels_[5], 1, 4);
    controls->addWidget(cb_Switching, 1, 5);
    controls->addWidget(edt_Elevation, 1, 6, 1, 2);
    controls->addWidget(labels_[6], 2, 0);
    controls->addWidget(cb_Midnight, 2, 1, 1, 3);
    controls->addWidget(labels_[7], 2, 4);
    controls->addWidget(cb_Curve, 2, 5);
    controls->addWidget(labels_[8], 2, 6);
    controls->addWidget(edt_Watts, 2, 7);
    controls->setColumnStretch(1, 1);
    controls->setColumnStretch(5, 1);

    auto* side = new QVBoxLayout;
    side->addWidget(lbl_Suggestion);
    side->addWidget(Button_SetMidnight);
    side->addStretch(1);
    side->addWidget(Button_ExportPng);
    side->addWidget(Button_ExportCsv);
    side->addWidget(Button_Close);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(tbl_Figures, 3);
    bottom->addLayout(side, 1);

    // On a screen smaller than the window's content (200 % on 1280 x 720) the content scrolls.
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    // The content never shrinks below what its controls need: the scroll area scrolls instead.
    layout->setSizeConstraint(QLayout::SetMinimumSize);
    layout->addLayout(controls);
    layout->addWidget(map_, 1);
    layout->addWidget(lbl_Night);
    layout->addWidget(lbl_Notes);
    layout->addLayout(bottom);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(ScrollingHolder(content, this, true));
    FitOnShow(this);

    map_->onNightHovered = [this](int night) { showNight(night >= 0 ? night : pinnedNight_); };
    map_->onNightClicked = [this](int night) {
        pinnedNight_ = night;
        showNight(night);
    };
    connect(cb_Place, &QComboBox::currentIndexChanged, this, [this](int i) { placeChosen(i); });
    for (QDoubleSpinBox* e : {edt_Latitude, edt_Longitude})
        connect(e, &QDoubleSpinBox::valueChanged, this, [this] { coordinatesEdited(); });
    connect(cb_TimeZone, &QComboBox::currentIndexChanged, this, [this] { coordinatesEdited(); });
    connect(cb_Switching, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (updating_) return;
        const QSignalBlocker block(edt_Elevation);
        if (i == 0) edt_Elevation->setValue(kSunsetElevation);
        if (i == 1) edt_Elevation->setValue(kCivilTwilightElevation);
        edt_Elevation->setEnabled(i == 2);
        recompute();
    });
    connect(edt_Year, &QSpinBox::valueChanged, this, [this] { recompute(); });
    connect(edt_Elevation, &QDoubleSpinBox::valueChanged, this, [this] { recompute(); });
    connect(cb_Midnight, &QComboBox::currentIndexChanged, this, [this] { recompute(); });
    connect(cb_Curve, &QComboBox::currentIndexChanged, this, [this] { recompute(); });
    connect(edt_Watts, &QDoubleSpinBox::valueChanged, this, [this] { recompute(); });
    connect(Button_SetMidnight, &QPushButton::clicked, this, [this] {
        if (const auto m = suggestedMidnightMinutes()) {
            const int total = int(((std::lround(*m) % 1440) + 1440) % 1440);
            onSetVirtualMidnight(total / 60, total % 60);
        }
    });
    connect(Button_ExportPng, &QPushButton::clicked, this, [this] { ExportPng(); });
    connect(Button_ExportCsv, &QPushButton::clicked, this, [this] { ExportCsv(); });
    connect(Button_Close, &QPushButton::clicked, this, [this] { close(); });

    retext();
    SetPlace(place.value_or(DefaultYearPlace()));
}

TYearViewWindow::~TYearViewWindow() = default;

QString TYearViewWindow::tr2(const char* en, const char* de) const {
    return ::tr2(language_, en, de);
}

QString TYearViewWindow::HoursText(double hours) const {
    return NumberText(language_, hours, 1);
}

void TYearViewWindow::SetLanguage(const UiLanguage& language) {
    language_ = language;
    retext();
    showResults();
}

void TYearViewWindow::retext() {
    setWindowTitle(tr2("Whole year", "Ganzes Jahr"));
    // The coordinates, the angle and the power are typed and shown as the language writes them.
    for (QDoubleSpinBox* box : {edt_Latitude, edt_Longitude, edt_Elevation, edt_Watts})
        box->setLocale(LanguageLocale(language_));
    const char* const labels[][2] = {
        {"Place:", "Ort:"},
        {"Latitude (N+):", "Breite (N+):"},
        {"Longitude (E+):", "Länge (O+):"},
        {"Time zone:", "Zeitzone:"},
        {"Year:", "Jahr:"},
        {"Switching at sun elevation:", "Schalten bei Sonnenhöhe:"},
        {"ECG midnight:", "Mitternacht des EVG:"},
        {"Dimming curve:", "Dimmkurve:"},
        {"Luminaire power:", "Leuchtenleistung:"},
    };
    for (int i = 0; i < 9; ++i) labels_[i]->setText(tr2(labels[i][0], labels[i][1]));
    cb_Place->setItemText(0, tr2("(typed coordinates)", "(eigene Koordinaten)"));
    cb_Switching->setItemText(0,
                              tr2("sunset / sunrise (−0.833°)", "Sonnenunter-/-aufgang (−0,833°)"));
    cb_Switching->setItemText(1, tr2("civil twilight (−6°)", "bürgerliche Dämmerung (−6°)"));
    cb_Switching->setItemText(2, tr2("free angle", "freier Winkel"));
    cb_Midnight->setItemText(0, tr2("middle of the night itself", "Mitte der Nacht selbst"));
    cb_Midnight->setItemText(
        1, tr2("learned from the previous night", "gelernt aus der vorigen Nacht"));
    for (int i = 2; i <= 7; ++i)
        cb_Midnight->setItemText(i, tr2("learned from the previous %1 nights (average)",
                                        "gelernt aus den vorigen %1 Nächten (Mittel)")
                                        .arg(i));
    cb_Curve->setItemText(0, tr2("linear (as the graph draws it)", "linear (wie die Grafik)"));
    cb_Curve->setItemText(1, tr2("DALI logarithmic", "DALI logarithmisch"));
    Button_SetMidnight->setText(tr2("Set into editor", "In den Editor übernehmen"));
    Button_ExportPng->setText(tr2("Export picture (PNG)…", "Bild exportieren (PNG)…"));
    Button_ExportCsv->setText(tr2("Export nights (CSV)…", "Nächte exportieren (CSV)…"));
    Button_Close->setText(tr2("Close", "Schließen"));
    AssignMnemonics({labels_[0], labels_[1], labels_[2], labels_[3], labels_[4], labels_[5],
                     labels_[6], labels_[7], labels_[8], Button_SetMidnight, Button_ExportPng,
                     Button_ExportCsv, Button_Close});
    edt_Elevation->setAccessibleName(
        tr2("Sun elevation of the free angle", "Sonnenhöhe des freien Winkels"));
    tbl_Figures->setAccessibleName(tr2("Figures per month and year", "Zahlen je Monat und Jahr"));
    map_->setAccessibleName(tr2("The year's nights: level by date and clock time",
                                "Die Nächte des Jahres: Wert nach Datum und Uhrzeit"));
    tbl_Figures->setHorizontalHeaderLabels(
        {tr2("Nights", "Nächte"), tr2("Hours on", "Stunden an"),
         tr2("h power-on level", "h Einschaltwert"), tr2("h reduction 1", "h Reduzierung 1"),
         tr2("h reduction 2", "h Reduzierung 2"), tr2("Energy vs. full level", "Energie ggü. voll"),
         QStringLiteral("kWh")});
    QStringList rows;
    const QLocale locale(language_.isEnglish() ? QLocale::English : QLocale::German);
    for (int m = 1; m <= 12; ++m) rows << locale.monthName(m);
    rows << tr2("Year", "Jahr");
    tbl_Figures->setVerticalHeaderLabels(rows);
}

YearOptions TYearViewWindow::options() const {
    YearOptions o;
    o.place = place();
    o.year = edt_Year->value();
    o.sunElevation = edt_Elevation->value();
    o.averageNights = cb_Midnight->currentIndex();
    o.curve = cb_Curve->currentIndex() == 1 ? DimmingCurve::Logarithmic : DimmingCurve::Linear;
    o.watts = edt_Watts->value();
    return o;
}

YearPlace TYearViewWindow::place() const {
    const int i = cb_Place->currentIndex();
    YearPlace p;
    if (i > 0) p.name = places_[size_t(i - 1)].name;
    p.latitude = edt_Latitude->value();
    p.longitude = edt_Longitude->value();
    p.timeZone = cb_TimeZone->currentText().toLatin1();
    return p;
}

void TYearViewWindow::SetPlace(const YearPlace& place) {
    {
        const QScopedValueRollback<bool> hold(updating_, true);
        int index = 0;
        for (size_t i = 0; i < places_.size(); ++i)
            if (places_[i].timeZone == place.timeZone && places_[i].name == place.name &&
                std::abs(places_[i].latitude - place.latitude) < 1e-3 &&
                std::abs(places_[i].longitude - place.longitude) < 1e-3)
                index = int(i) + 1;
        cb_Place->setCurrentIndex(index);
        edt_Latitude->setValue(place.latitude);
        edt_Longitude->setValue(place.longitude);
        int zone = cb_TimeZone->findText(QString::fromLatin1(place.timeZone));
        if (zone < 0) {
            // A zone this system does not know is kept, and counted as UTC.
            cb_TimeZone->addItem(QString::fromLatin1(place.timeZone));
            zone = cb_TimeZone->count() - 1;
        }
        cb_TimeZone->setCurrentIndex(zone);
    }
    recompute();
}

void TYearViewWindow::SetYear(int year) {
    edt_Year->setValue(year);
}

void TYearViewWindow::placeChosen(int index) {
    if (updating_ || index <= 0) return;
    SetPlace(places_[size_t(index - 1)]);
    onPlaceChanged(place());
}

void TYearViewWindow::coordinatesEdited() {
    if (updating_) return;
    {
        // Typed coordinates are no longer the listed place.
        const QScopedValueRollback<bool> hold(updating_, true);
        const int i = cb_Place->currentIndex();
        if (i > 0) {
            const YearPlace& listed = places_[size_t(i - 1)];
            if (std::abs(listed.latitude - edt_Latitude->value()) >= 1e-3 ||
                std::abs(listed.longitude - edt_Longitude->value()) >= 1e-3 ||
                listed.timeZone != cb_TimeZone->currentText().toLatin1())
                cb_Place->setCurrentIndex(0);
        }
    }
    recompute();
    onPlaceChanged(place());
}

void TYearViewWindow::SetProfile(const TECGSettings& settings, double tmidTime) {
    settings_ = settings;
    tmid_ = tmidTime;
    if (profile_) profile_->setModel(ProfileModel::FromSettings(settings_, language_));
    showResults();
}

void TYearViewWindow::recompute() {
    if (updating_) return;
    profile_ =
        std::make_unique<YearProfile>(options(), ProfileModel::FromSettings(settings_, language_));
    showResults();
}

std::optional<double> TYearViewWindow::suggestedMidnightMinutes() const {
    return profile_ ? profile_->suggestedMidnightMinutes() : std::nullopt;
}

void TYearViewWindow::showResults() {
    if (!profile_) return;
    map_->setProfile(profile_.get(), tmid_, language_);

    const double watts = profile_->options().watts;
    for (int m = 1; m <= 13; ++m) {
        const YearFigures f = m <= 12 ? profile_->month(m) : profile_->year();
        const QStringList cells = {
            QString::number(f.nights),
            HoursText(f.hoursOn),
            HoursText(f.hoursAt[StagePowerOn]),
            HoursText(f.hoursAt[StageReduction1]),
            HoursText(f.hoursAt[StageReduction2]),
            f.hoursOn > 0
                ? QStringLiteral("%1 %").arg(NumberText(language_, 100.0 * f.relativeEnergy(), 1))
                : QStringLiteral("–"),
            watts > 0 ? NumberText(language_, f.fullLevelHours * watts / 1000.0, 1)
                      : QStringLiteral("–"),
        };
        for (int c = 0; c < cells.size(); ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // The year's row and every dash bold: a regular dash is a line one pixel thin that
            // antialiasing can leave at half its ink (grey, below 4.5 : 1, as under Windows).
            if (m == 13 || cells[c] == QStringLiteral("–")) {
                QFont bold = item->font();
                bold.setBold(true);
                item->setFont(bold);
            }
            tbl_Figures->setItem(m - 1, c, item);
        }
    }

    // What the picture and the figures rest on, in words.
    const ProfileModel& model = profile_->model();
    QStringList notes;
    switch (model.mode()) {
        case ProfileMode::Timer:
            notes << tr2("Reduction by timer: levels %1 / %2 / %3 around the ECG's midnight (red "
                         "line).",
                         "Reduzierung durch Timer: Werte %1 / %2 / %3 um die Mitternacht des EVG "
                         "(rote Linie).")
                         .arg(model.pon())
                         .arg(model.red1())
                         .arg(model.red2());
            break;
        case ProfileMode::SignalOff:
        case ProfileMode::SignalOn:
            notes << tr2(
                "Reduction at a control signal: the reduction follows the control line, "
                "which this view cannot predict. Shown are the nights and burn hours at "
                "the power-on level.",
                "Reduzierung bei Steuersignal: die Reduzierung folgt der Steuerleitung, "
                "die diese Ansicht nicht vorhersehen kann. Gezeigt sind die Nächte und "
                "Brennstunden mit dem Einschaltwert.");
            break;
        case ProfileMode::Constant:
            notes << tr2("Reduction off: the power-on level all night.",
                         "Reduzierbetrieb aus: die ganze Nacht der Einschaltwert.");
            break;
        case ProfileMode::Sdi:
            notes << tr2("SDI: no reduction of the ECG's own; shown at the power-on level.",
                         "SDI: keine eigene Reduzierung des EVG; gezeigt mit dem Einschaltwert.");
            break;
        case ProfileMode::None:
            notes << ProfileModel::NoModeMessage(language_);
            break;
    }
    if (model.mode() == ProfileMode::Timer) {
        const int n = profile_->options().averageNights;
        notes << (n == 0 ? tr2("ECG midnight shown: the middle of each night itself.",
                               "Gezeigte Mitternacht des EVG: die Mitte jeder Nacht selbst.")
                         : tr2("ECG midnight shown: switch-on plus half the average length of "
                               "the %1 nights before, as the ECG learns it.",
                               "Gezeigte Mitternacht des EVG: Einschalten plus die halbe mittlere "
                               "Länge der %1 Nächte davor, wie das EVG sie lernt.")
                               .arg(n));
        int cut = 0;
        for (const YearNight& night : profile_->nights()) cut += night.cutAtDusk || night.cutAtDawn;
        if (cut > 0)
            notes << tr2("On %1 nights a reduction is cut off by dusk or dawn (it starts before "
                         "the luminaire is on: the luminaire comes on reduced).",
                         "In %1 Nächten wird eine Reduzierung von Dämmerung oder Morgen "
                         "abgeschnitten (sie beginnt, bevor die Leuchte an ist: die Leuchte geht "
                         "reduziert an).")
                         .arg(cut);
    }
    notes << (profile_->options().curve == DimmingCurve::Linear
                  ? tr2("Energy assumes light output and power follow the level linearly (as "
                        "the graph draws it); full level is 254.",
                        "Energie unter der Annahme, dass Licht und Leistung dem Wert linear "
                        "folgen (wie die Grafik); voll ist 254.")
                  : tr2("Energy follows the DALI logarithmic dimming curve (level 1 = 0.1 %, 254 "
                        "= 100 %), power taken in proportion to the light output.",
                        "Energie nach der logarithmischen DALI-Dimmkurve (Wert 1 = 0,1 %, 254 = "
                        "100 %), Leistung proportional zum Licht."));
    if (const int days = profile_->polarDays())
        notes << tr2("Polar day: %1 days without a night, the luminaire stays off.",
                     "Polartag: %1 Tage ohne Nacht, die Leuchte bleibt aus.")
                     .arg(days);
    if (const int nights = profile_->polarNights())
        notes << tr2("Polar night: %1 days without dawn, the luminaire stays on all day; without "
                     "a switch-off the ECG finds no midnight and gives its power-on level.",
                     "Polarnacht: %1 Tage ohne Morgen, die Leuchte bleibt ganztags an; ohne "
                     "Ausschalten findet das EVG keine Mitternacht und gibt den Einschaltwert.")
                     .arg(nights);
    if (!profile_->timeZoneValid())
        notes << tr2("Unknown time zone: clock times are UTC.",
                     "Unbekannte Zeitzone: Uhrzeiten in UTC.");
    notes << tr2("Dashed line: the editor's virtual midnight.",
                 "Gestrichelte Linie: die virtuelle Mitternacht des Editors.");
    lbl_Notes->setText(notes.join(QLatin1Char(' ')));
    const QString words = yearInWords();
    if (map_->accessibleDescription() != words) map_->setAccessibleDescription(words);

    const auto suggestion = profile_->suggestedMidnightMinutes();
    Button_SetMidnight->setEnabled(suggestion.has_value());
    lbl_Suggestion->setText(
        suggestion
            ? tr2("Suggested virtual midnight: <b>%1</b><br>the average over the year of the "
                  "middle of the night in clock time. Daylight saving time puts the summer "
                  "nights' middle an hour later on the clock; the average includes it.",
                  "Vorgeschlagene virtuelle Mitternacht: <b>%1</b><br>das Jahresmittel der "
                  "Nachtmitte in Uhrzeit. Die Sommerzeit legt die Mitte der Sommernächte eine "
                  "Stunde später auf die Uhr; das Mittel enthält sie.")
                  .arg(ClockText(*suggestion))
            : tr2("No night at this place in this year: no virtual midnight to suggest.",
                  "Keine Nacht an diesem Ort in diesem Jahr: keine virtuelle Mitternacht."));
    showNight(pinnedNight_);
}

void TYearViewWindow::showNight(int index) {
    if (!profile_ || index < 0 || index >= int(profile_->nights().size())) {
        lbl_Night->setText(tr2("Point at a night for its times and levels; click to keep it.",
                               "Auf eine Nacht zeigen für ihre Zeiten und Werte; Klick hält sie."));
        return;
    }
    const YearNight& n = profile_->nights()[size_t(index)];
    auto clock = [&](qint64 t) { return ClockText(profile_->clockOf(n, t) + 720.0); };
    QString text = DateText(language_, n.date) + QStringLiteral(": ");
    if (n.kind == NightKind::PolarDay) {
        text += tr2("polar day, no night: the luminaire stays off.",
                    "Polartag, keine Nacht: die Leuchte bleibt aus.");
    } else {
        if (n.hasDusk)
            text += tr2("on %1", "an %1").arg(clock(n.on));
        else if (n.hasDawn)
            text += tr2("on since the polar night", "an seit der Polarnacht");
        else
            text += tr2("on all day (polar night)", "ganztags an (Polarnacht)");
        if (n.hasDawn)
            text += tr2(", off %1", ", aus %1").arg(clock(n.off));
        else if (n.hasDusk)
            text += tr2(", no dawn (polar night)", ", kein Morgen (Polarnacht)");
        text += tr2(" (%1 h on)", " (%1 h an)").arg(HoursText(n.hoursOn));
        text +=
            n.ecgMidnight
                ? tr2("; ECG midnight %1", "; Mitternacht des EVG %1").arg(clock(*n.ecgMidnight))
                : tr2("; the ECG finds no midnight", "; das EVG findet keine Mitternacht");
        const ProfileModel& m = profile_->model();
        text += tr2("; power-on level %1: %2 h", "; Einschaltwert %1: %2 h")
                    .arg(m.pon())
                    .arg(HoursText(n.hoursAt[StagePowerOn]));
        if (m.mode() == ProfileMode::Timer) {
            if (m.reduction1Present())
                text += tr2(", reduction 1 (%1): %2 h", ", Reduzierung 1 (%1): %2 h")
                            .arg(m.red1())
                            .arg(HoursText(n.hoursAt[StageReduction1]));
            if (m.reduction2Present())
                text += tr2(", reduction 2 (%1): %2 h", ", Reduzierung 2 (%1): %2 h")
                            .arg(m.red2())
                            .arg(HoursText(n.hoursAt[StageReduction2]));
        }
        if (n.cutAtDusk)
            text += tr2(". Cut off by dusk: comes on reduced",
                        ". Von der Dämmerung abgeschnitten: "
                        "geht reduziert an");
        if (n.cutAtDawn) text += tr2(". Cut off by dawn", ". Vom Morgen abgeschnitten");
    }
    lbl_Night->setText(text);
}

QString TYearViewWindow::yearInWords() const {
    const YearFigures f = profile_->year();
    auto hours = [&](double h) { return NumberText(language_, h, 1); };
    QString text = pictureCaption().replace(QLatin1Char('\n'), QStringLiteral(". ")) +
                   tr2(". %1 nights, %2 h on; at the power-on level %3 h, reduction 1 %4 h, "
                       "reduction 2 %5 h",
                       ". %1 Nächte, %2 h an; mit Einschaltwert %3 h, Reduzierung 1 %4 h, "
                       "Reduzierung 2 %5 h")
                       .arg(f.nights)
                       .arg(hours(f.hoursOn), hours(f.hoursAt[StagePowerOn]),
                            hours(f.hoursAt[StageReduction1]), hours(f.hoursAt[StageReduction2]));
    if (f.hoursOn > 0)
        text += tr2("; energy %1 % of full level", "; Energie %1 % von voll")
                    .arg(NumberText(language_, 100.0 * f.relativeEnergy(), 1));
    return text + QStringLiteral(". ") + lbl_Notes->text();
}

QString TYearViewWindow::pictureCaption() const {
    const YearPlace at = place();
    const QString zone = QString::fromLatin1(at.timeZone);
    const QString coordinates = tr2("%1° %2, %3° %4", "%1° %2, %3° %4")
                                    .arg(NumberText(language_, std::abs(at.latitude), 4),
                                         at.latitude < 0 ? tr2("S", "S") : tr2("N", "N"),
                                         NumberText(language_, std::abs(at.longitude), 4),
                                         at.longitude < 0 ? tr2("W", "W") : tr2("E", "O"));
    const QString where = at.name.isEmpty()
                              ? QStringLiteral("%1 (%2)").arg(coordinates, zone)
                              : QStringLiteral("%1 (%2), %3").arg(at.name, zone, coordinates);
    QString profile;
    if (profile_) {
        const ProfileModel& m = profile_->model();
        // Steps of 5 minutes before (A, C) and after (B, D) the ECG's midnight.
        auto around = [](int before, int after) {
            auto hm = [](int steps) {
                return QStringLiteral("%1:%2")
                    .arg(steps * 5 / 60)
                    .arg(steps * 5 % 60, 2, 10, QLatin1Char('0'));
            };
            return QStringLiteral("−%1 … +%2").arg(hm(before), hm(after));
        };
        switch (m.mode()) {
            case ProfileMode::Timer:
                profile = tr2("Reduction by timer, power-on level %1",
                              "Reduzierung durch int. "
                              "Timer, Einschaltwert %1")
                              .arg(m.pon());
                if (m.reduction1Present())
                    profile += tr2("; reduction 1: %1 at %2 h around the ECG midnight",
                                   "; Reduzierung 1: %1 bei %2 h um die Mitternacht des EVG")
                                   .arg(m.red1())
                                   .arg(around(m.timeA(), m.timeB()));
                if (m.reduction2Present())
                    profile += tr2("; reduction 2: %1 at %2 h", "; Reduzierung 2: %1 bei %2 h")
                                   .arg(m.red2())
                                   .arg(around(m.timeC(), m.timeD()));
                break;
            case ProfileMode::SignalOff:
                profile = tr2("Reduction at Signal 0V, power-on level %1",
                              "Reduzierung bei Signal 0V, Einschaltwert %1")
                              .arg(m.pon());
                break;
            case ProfileMode::SignalOn:
                profile = tr2("Reduction at Signal 230V, power-on level %1",
                              "Reduzierung bei Signal 230V, Einschaltwert %1")
                              .arg(m.pon());
                break;
            case ProfileMode::Constant:
                profile =
                    tr2("Reduction Off, power-on level %1", "Reduzierbetrieb aus, Einschaltwert %1")
                        .arg(m.pon());
                break;
            case ProfileMode::Sdi:
                profile = tr2("SDI, power-on level %1", "SDI, Einschaltwert %1").arg(m.pon());
                break;
            case ProfileMode::None:
                profile = ProfileModel::NoModeMessage(language_);
                break;
        }
    }
    return tr2("%1 · %2\nProfile: %3", "%1 · %2\nProfil: %3")
        .arg(where)
        .arg(edt_Year->value())
        .arg(profile);
}

QImage TYearViewWindow::picture() const {
    // The picture with its legend, under a caption that says where, when and which profile: an
    // exported file read on its own still says what it shows.
    const QImage map = map_->grab().toImage();
    const qreal ratio = map.devicePixelRatio();
    const int width = qRound(map.width() / ratio);
    QFont font = map_->font();
    font.setPointSize(9);
    const QFontMetrics fm(font);
    const QString caption = pictureCaption();
    const int captionHeight =
        fm.boundingRect(QRect(8, 6, width - 16, 1000), Qt::AlignLeft | Qt::TextWordWrap, caption)
            .height() +
        12;
    QImage image(QSize(width, qRound(map.height() / ratio) + captionHeight) * ratio,
                 QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(QRect(8, 6, width - 16, captionHeight), Qt::AlignLeft | Qt::TextWordWrap, caption);
    p.drawImage(QPoint(0, captionHeight), map);
    return image;
}

void TYearViewWindow::exportBytes(const QString& title, const QString& proposedName,
                                  const QString& filter, const QByteArray& bytes) {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString proposed =
        QDir(folder.isEmpty() ? QDir::homePath() : folder).filePath(proposedName);
    // The dialogs answer later and the file is written on a thread of its own: the window may be
    // gone by then.
    const QPointer<TYearViewWindow> self(this);
    dialogs_.askExportFileName(title, proposed, filter, [self, bytes](const QString& path) {
        if (!self || path.isEmpty()) return;
        if (!QFileInfo::exists(path)) return self->writeExport(path, bytes);
        self->dialogs_.askYesNo(
            self->tr2("%1 already exists. Replace it?", "%1 existiert bereits. Ersetzen?")
                .arg(QDir::toNativeSeparators(path)),
            [self, path, bytes](bool replace) {
                if (self && replace) self->writeExport(path, bytes);
            });
    });
}

void TYearViewWindow::writeExport(const QString& path, const QByteArray& bytes) {
    ++writing_;
    WriteFileAtomicallyThen(path, bytes, this, [this, path](bool ok, const QString& error) {
        --writing_;
        if (!ok)
            dialogs_.showMessage(
                tr2("%1 could not be written: %2", "%1 ließ sich nicht schreiben: %2")
                    .arg(QDir::toNativeSeparators(path), error));
    });
}

void TYearViewWindow::ExportPng() {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // An empty file reported as written would be worse than no file.
    if (!buffer.isOpen() || !picture().save(&buffer, "PNG") || bytes.isEmpty()) {
        dialogs_.showMessage(tr2("The picture could not be made as PNG: nothing was written.",
                                 "Das Bild ließ sich nicht als PNG erzeugen: nichts geschrieben."));
        return;
    }
    exportBytes(tr2("Export the picture", "Bild exportieren"),
                QStringLiteral("KravixYear_%1.png").arg(edt_Year->value()),
                tr2("PNG pictures (*.png)", "PNG-Bilder (*.png)"), bytes);
}

void TYearViewWindow::ExportCsv() {
    if (!profile_) return;
    exportBytes(tr2("Export the nights", "Nächte exportieren"),
                QStringLiteral("KravixYear_%1.csv").arg(edt_Year->value()),
                tr2("CSV files (*.csv)", "CSV-Dateien (*.csv)"), profile_->csv());
}
