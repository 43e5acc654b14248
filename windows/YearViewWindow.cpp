/*
 * Counts the nights of one year at one place and shows them as a heat map, a table and sentences.
 * The controls are the input: options() reads them, recompute() builds a new YearProfile from
 * them, and showResults() spreads that profile over the map, the table and the labels. A change of
 * language or of the ECG record keeps the counted profile and goes to showResults() without a
 * recount. updating_ is the guard they share: while code sets several controls in a row, their
 * signals arrive but start nothing, and one recompute() follows once the flag is down again. An
 * export makes its bytes first, then asks for a path, then writes.
 */
#include "windows/YearViewWindow.h"

#include <QBuffer>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QDoubleSpinBox>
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
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>

#include "settings/YearPlace.h"
#include "settings/YearTexts.h"
#include "util/TextFile.h"
#include "windows/AccessibleControls.h"
#include "windows/ExportDialogs.h"
#include "windows/Keyboard.h"
#include "windows/ScreenFit.h"
#include "windows/Theme.h"

// ---- the window -------------------------------------------------------------------------------

TYearViewWindow::TYearViewWindow(QWidget* owner, const std::optional<YearPlace>& place,
                                 const UiLanguage& language, IExportDialogs& dialogs)
    : QWidget(owner, Qt::Window), dialogs_(dialogs), language_(language) {
    // The constructor depends on its order: controls with their start values, layout, connections,
    // then the texts, and SetPlace() last for the first count. Until that count profile_ is null.
    setObjectName(QStringLiteral("YearView"));
    resize(1040, 940);
    SetAccessibleRole(this, QAccessible::Window);
    SecondaryWindowKeys::install(this);
    places_ = TimeZonePlaces();

    cb_Place = new QComboBox(this);
    // This extra entry shifts the list by one: places_[0] is item 1. placeChosen(), place(),
    // SetPlace() and coordinatesEdited() all convert with this offset.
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
        // Without keyboard tracking valueChanged comes when the entry is finished, not at each
        // key, so typing 52.5 does not count a year for 5 and another for 52.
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
    // The empty items here and below fix the number of choices; retext() fills in the words by
    // index. The index carries the meaning, so a new choice needs changes in both places and where
    // the index is read.
    cb_Switching->addItems({QString(), QString(), QString()});
    edt_Elevation = new QDoubleSpinBox(this);
    edt_Elevation->setRange(-18, 10);
    edt_Elevation->setDecimals(3);
    edt_Elevation->setSingleStep(0.5);
    edt_Elevation->setValue(kSunsetElevation);
    // The angle can be typed only with the third switching choice. For the other two the box still
    // holds the angle in force, because options() reads it from here in every case.
    edt_Elevation->setEnabled(false);
    edt_Elevation->setKeyboardTracking(false);
    edt_Elevation->setSuffix(QStringLiteral("°"));
    cb_Midnight = new QComboBox(this);
    // Item 0 takes the middle of the night itself; items 1 to 7 are the number of previous nights
    // to learn from. options() passes the index on as that number.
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
    // Twelve months and the whole year make 13 rows; the 7 columns match the header labels set in
    // retext().
    tbl_Figures = new QTableWidget(13, 7, this);
    tbl_Figures->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab goes on to the buttons; the arrow keys move within the table.
    tbl_Figures->setTabKeyNavigation(false);
    tbl_Figures->verticalHeader()->setDefaultSectionSize(18);
    tbl_Figures->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // 18 * 14 + 8 = 260 pixels: the thirteen rows of 18, one more row's height for the header, and
    // a little to spare.
    tbl_Figures->setMinimumHeight(18 * 14 + 8);
    lbl_Suggestion = new QLabel(this);
    lbl_Suggestion->setWordWrap(true);
    Button_SetMidnight = new QPushButton(this);
    Button_ExportPng = new QPushButton(this);
    Button_ExportCsv = new QPushButton(this);
    Button_Close = new QPushButton(this);

    for (QLabel*& l : labels_) l = new QLabel(this);
    // The order must match the table of texts in retext(), since both are paired with labels_ by
    // index. The buddy is the control that gets the focus when the label's mnemonic is pressed.
    // edt_Elevation has no label of its own and gets an accessible name instead.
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

    // A negative index means that no night is under the pointer; the line of text then falls back
    // to the night pinned by the last click, or to -1 while none is pinned.
    map_->onNightHovered = [this](int night) { showNight(night >= 0 ? night : pinnedNight_); };
    map_->onNightClicked = [this](int night) {
        pinnedNight_ = night;
        showNight(night);
    };
    // Connected only now, so the start values set above have not triggered any counting.
    connect(cb_Place, &QComboBox::currentIndexChanged, this, [this](int i) { placeChosen(i); });
    for (QDoubleSpinBox* e : {edt_Latitude, edt_Longitude})
        connect(e, &QDoubleSpinBox::valueChanged, this, [this] { coordinatesEdited(); });
    connect(cb_TimeZone, &QComboBox::currentIndexChanged, this, [this] { coordinatesEdited(); });
    connect(cb_Switching, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (updating_) return;
        // Setting the angle below would emit valueChanged and count the year once more; with the
        // signal blocked, the recompute() at the end is the only one.
        const QSignalBlocker block(edt_Elevation);
        if (i == 0) edt_Elevation->setValue(kSunsetElevation);
        if (i == 1) edt_Elevation->setValue(kCivilTwilightElevation);
        // Going to the free angle leaves the last value in the box as the starting point: after
        // civil twilight it begins at that angle, not at sunset's.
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
            // Rounds to whole minutes and wraps into 0 to 1439. The second step is needed because
            // % keeps the sign in C++: -30 gives -30, then 1410, which is 23:30. 1439.6 rounds to
            // 1440 and becomes 0, which is 00:00.
            const int total = int(((std::lround(*m) % 1440) + 1440) % 1440);
            onSetVirtualMidnight(total / 60, total % 60);
        }
    });
    connect(Button_ExportPng, &QPushButton::clicked, this, [this] { ExportPng(); });
    connect(Button_ExportCsv, &QPushButton::clicked, this, [this] { ExportCsv(); });
    connect(Button_Close, &QPushButton::clicked, this, [this] { close(); });

    retext();
    // Gives the first results. SetPlace() does not call onPlaceChanged, so opening the window
    // reports no choice of place to the owner.
    SetPlace(place.value_or(DefaultYearPlace()));
}

TYearViewWindow::~TYearViewWindow() = default;

// The nights do not depend on the language, so the existing profile is only shown again, with new
// words.
void TYearViewWindow::SetLanguage(const UiLanguage& language) {
    language_ = language;
    retext();
    showResults();
}

// Sets every fixed text in the current language. It can run any number of times: it changes item
// texts in place and never adds or removes items, so the selections stay and no recount starts.
void TYearViewWindow::retext() {
    setWindowTitle(language_.pick("Whole year", "Ganzes Jahr"));
    // The coordinates, the angle and the power are typed and shown as the language writes them.
    for (QDoubleSpinBox* box : {edt_Latitude, edt_Longitude, edt_Elevation, edt_Watts})
        box->setLocale(YearLocale(language_));
    // Same order as the array of labelled controls in the constructor.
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
    for (int i = 0; i < 9; ++i) labels_[i]->setText(language_.pick(labels[i][0], labels[i][1]));
    cb_Place->setItemText(0, language_.pick("(typed coordinates)", "(eigene Koordinaten)"));
    cb_Switching->setItemText(
        0, language_.pick("sunset / sunrise (−0.833°)", "Sonnenunter-/-aufgang (−0,833°)"));
    cb_Switching->setItemText(
        1, language_.pick("civil twilight (−6°)", "bürgerliche Dämmerung (−6°)"));
    cb_Switching->setItemText(2, language_.pick("free angle", "freier Winkel"));
    cb_Midnight->setItemText(
        0, language_.pick("middle of the night itself", "Mitte der Nacht selbst"));
    cb_Midnight->setItemText(
        1, language_.pick("learned from the previous night", "gelernt aus der vorigen Nacht"));
    for (int i = 2; i <= 7; ++i)
        cb_Midnight->setItemText(i, language_
                                        .pick("learned from the previous %1 nights (average)",
                                              "gelernt aus den vorigen %1 Nächten (Mittel)")
                                        .arg(i));
    cb_Curve->setItemText(
        0, language_.pick("linear (as the graph draws it)", "linear (wie die Grafik)"));
    cb_Curve->setItemText(1, language_.pick("DALI logarithmic", "DALI logarithmisch"));
    Button_SetMidnight->setText(language_.pick("Set into editor", "In den Editor übernehmen"));
    Button_ExportPng->setText(language_.pick("Export picture (PNG)…", "Bild exportieren (PNG)…"));
    Button_ExportCsv->setText(language_.pick("Export nights (CSV)…", "Nächte exportieren (CSV)…"));
    Button_Close->setText(language_.pick("Close", "Schließen"));
    // Must come after the setText() calls, since each of those replaces a control's whole text,
    // including any mnemonic marked in it.
    AssignMnemonics({labels_[0], labels_[1], labels_[2], labels_[3], labels_[4], labels_[5],
                     labels_[6], labels_[7], labels_[8], Button_SetMidnight, Button_ExportPng,
                     Button_ExportCsv, Button_Close});
    edt_Elevation->setAccessibleName(
        language_.pick("Sun elevation of the free angle", "Sonnenhöhe des freien Winkels"));
    tbl_Figures->setAccessibleName(
        language_.pick("Figures per month and year", "Zahlen je Monat und Jahr"));
    map_->setAccessibleName(language_.pick("The year's nights: level by date and clock time",
                                           "Die Nächte des Jahres: Wert nach Datum und Uhrzeit"));
    tbl_Figures->setHorizontalHeaderLabels(
        {language_.pick("Nights", "Nächte"), language_.pick("Hours on", "Stunden an"),
         language_.pick("h power-on level", "h Einschaltwert"),
         language_.pick("h reduction 1", "h Reduzierung 1"),
         language_.pick("h reduction 2", "h Reduzierung 2"),
         language_.pick("Energy vs. full level", "Energie ggü. voll"), QStringLiteral("kWh")});
    QStringList rows;
    // The month names follow the window's language, not the system's.
    const QLocale locale(language_.isEnglish() ? QLocale::English : QLocale::German);
    for (int m = 1; m <= 12; ++m) rows << locale.monthName(m);
    rows << language_.pick("Year", "Jahr");
    tbl_Figures->setVerticalHeaderLabels(rows);
}

// Takes a snapshot of the controls. The combo boxes are read by index, never by text, so the
// result is the same in both languages.
YearOptions TYearViewWindow::options() const {
    YearOptions o;
    o.place = place();
    o.year = edt_Year->value();
    o.sunElevation = edt_Elevation->value();
    // The index is the count itself: item 3, "previous 3 nights", gives 3, and item 0 gives 0 for
    // the middle of the night itself.
    o.averageNights = cb_Midnight->currentIndex();
    o.curve = cb_Curve->currentIndex() == 1 ? DimmingCurve::Logarithmic : DimmingCurve::Linear;
    o.watts = edt_Watts->value();
    return o;
}

// Coordinates and zone come from the controls even when a listed place is chosen, so they carry
// the four decimals of the boxes. The name comes from the list and is left unset for typed
// coordinates.
YearPlace TYearViewWindow::place() const {
    const int i = cb_Place->currentIndex();
    YearPlace p;
    if (i > 0) p.name = places_[size_t(i - 1)].name;
    p.latitude = edt_Latitude->value();
    p.longitude = edt_Longitude->value();
    p.timeZone = cb_TimeZone->currentText().toLatin1();
    return p;
}

// Sets all the place's controls as one change and counts once. It does not call onPlaceChanged:
// that is left to the two handlers of user input, so an owner can call this without getting its
// own place back.
void TYearViewWindow::SetPlace(const YearPlace& place) {
    {
        // Each setter below may emit a signal that leads to placeChosen() or coordinatesEdited();
        // both return while the flag is up. The inner block has to end before recompute(), which
        // would return early as well.
        const QScopedValueRollback<bool> hold(updating_, true);
        // 0, the typed entry, stays if nothing matches. Name and zone must be equal, but
        // coordinates may differ by less than 0.001, because a place read back from the boxes is
        // rounded to four decimals. If several entries match, the last one wins.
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
            // addItem() appends, so the new zone is the last item. It stays in the list, and a
            // later call with the same zone finds it instead of adding it twice.
            zone = cb_TimeZone->count() - 1;
        }
        cb_TimeZone->setCurrentIndex(zone);
    }
    recompute();
}

// Counting is left to the box's valueChanged signal. A year outside 1900 to 2100 is clamped, so
// 2150 becomes 2100, and the year already shown starts nothing.
void TYearViewWindow::SetYear(int year) {
    edt_Year->setValue(year);
}

void TYearViewWindow::placeChosen(int index) {
    // Choosing the typed entry keeps the present coordinates, so there is nothing to set or count.
    // The test also keeps index - 1 from going below zero.
    if (updating_ || index <= 0) return;
    SetPlace(places_[size_t(index - 1)]);
    // Reports what the controls now hold, rounded as they show it, rather than the list's own
    // entry.
    onPlaceChanged(place());
}

// Runs for latitude, longitude and time zone alike, so a changed zone also detaches the listed
// place.
void TYearViewWindow::coordinatesEdited() {
    if (updating_) return;
    {
        // Typed coordinates are no longer the listed place.
        const QScopedValueRollback<bool> hold(updating_, true);
        const int i = cb_Place->currentIndex();
        if (i > 0) {
            // The same tolerance as in SetPlace(), so rounding in the boxes does not drop the
            // name. From a listed latitude of 50, typing 50.0005 keeps the place, while 50.002
            // switches to the typed entry.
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

// The record changes the levels, not the nights, so the existing profile gets a new model and its
// options stay. Both values are stored as well, because recompute() needs the record and
// showResults() the virtual midnight at every later change.
void TYearViewWindow::SetProfile(const TECGSettings& settings, double tmidTime) {
    settings_ = settings;
    tmid_ = tmidTime;
    if (profile_) profile_->setModel(ProfileModel::FromSettings(settings_, language_));
    showResults();
}

void TYearViewWindow::recompute() {
    if (updating_) return;
    // The assignment destroys the old profile, whose raw pointer the map was last given.
    // showResults() must follow at once to hand the map the new one.
    profile_ =
        std::make_unique<YearProfile>(options(), ProfileModel::FromSettings(settings_, language_));
    showResults();
}

std::optional<double> TYearViewWindow::suggestedMidnightMinutes() const {
    return profile_ ? profile_->suggestedMidnightMinutes() : std::nullopt;
}

// Refreshes everything that depends on the profile and counts nothing itself. It does nothing
// before the first count, so SetLanguage() and SetProfile() need no check of their own.
void TYearViewWindow::showResults() {
    if (!profile_) return;
    map_->setProfile(profile_.get(), tmid_, language_);

    const double watts = profile_->options().watts;
    // Month m goes into row m - 1; 13 is no month but stands for the whole year in the last row.
    for (int m = 1; m <= 13; ++m) {
        const QStringList cells =
            YearFigureCells(m <= 12 ? profile_->month(m) : profile_->year(), watts, language_);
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
            // The table owns its items: setItem() deletes the one it replaces, so making new items
            // at every refresh leaks nothing.
            tbl_Figures->setItem(m - 1, c, item);
        }
    }

    const QString notes = YearNotesText(*profile_, language_);
    lbl_Notes->setText(notes);
    const QString words = YearInWords(pictureCaption(), profile_->year(), notes, language_);
    // Setting a description notifies assistive tools, so it is set only when the words have
    // changed.
    if (map_->accessibleDescription() != words) map_->setAccessibleDescription(words);

    const std::optional<double> suggestion = profile_->suggestedMidnightMinutes();
    Button_SetMidnight->setEnabled(suggestion.has_value());
    lbl_Suggestion->setText(YearSuggestionText(suggestion, language_));
    // The pinned index outlives a recount and is now read against the new profile. This also
    // replaces the text of a night that was merely hovered over.
    showNight(pinnedNight_);
}

void TYearViewWindow::showNight(int index) {
    lbl_Night->setText(YearNightText(profile_.get(), index, language_));
}

// Place and year come from the controls, the model from the profile, with null passed while there
// is none. showResults() uses the same caption for the spoken description, so picture and
// description agree.
QString TYearViewWindow::pictureCaption() const {
    return YearCaption(place(), edt_Year->value(), profile_ ? &profile_->model() : nullptr,
                       language_);
}

QImage TYearViewWindow::picture() const {
    // The picture with its legend, under a caption that says where, when and which profile: an
    // exported file read on its own still says what it shows.
    const QImage map = map_->grab().toImage();
    // On a scaled screen the grab has more pixels than the widget has units. At ratio 2, a grab of
    // 2000 x 1200 is 1000 x 600 in the units used for the layout below.
    const qreal ratio = map.devicePixelRatio();
    const int width = qRound(map.width() / ratio);
    QFont font = map_->font();
    font.setPointSize(9);
    const QFontMetrics fm(font);
    const QString caption = pictureCaption();
    // Measures the wrapped caption with the same font, width and flags as drawText() uses, or
    // lines could be cut off. The 12 is the 6 above the text and as much below it.
    const int captionHeight =
        fm.boundingRect(QRect(8, 6, width - 16, 1000), Qt::AlignLeft | Qt::TextWordWrap, caption)
            .height() +
        12;
    // Back to device pixels: with the 1000 x 600 map and a caption height of 30, the image is 2000
    // x 1260 at ratio 2, so the map keeps its full sharpness.
    QImage image(QSize(width, qRound(map.height() / ratio) + captionHeight) * ratio,
                 QImage::Format_RGB32);
    // Has to be set before the painter is opened; from then on all drawing is in layout units.
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(QRect(8, 6, width - 16, captionHeight), Qt::AlignLeft | Qt::TextWordWrap, caption);
    p.drawImage(QPoint(0, captionHeight), map);
    return image;
}

// Both exports end here. The bytes are captured by value, so the file shows the state at the time
// of the request, even if place or year change while the dialog is open.
void TYearViewWindow::exportBytes(const QString& title, const QString& proposedName,
                                  const QString& filter, const QByteArray& bytes) {
    const QString proposed = ProposedExportPath(proposedName);
    // The dialogs answer later and the file is written on a thread of its own: the window may be
    // gone by then.
    const QPointer<TYearViewWindow> self(this);
    AskExportFile(
        dialogs_, language_, title, proposed, filter, [self] { return !self.isNull(); },
        [self, bytes](const QString& path) { self->writeExport(path, bytes); });
}

void TYearViewWindow::writeExport(const QString& path, const QByteArray& bytes) {
    // A counter, not a flag, because a picture and a table may be in writing together: 2 falls to
    // 1 when the first ends, and exporting() stays true until the second has ended too.
    ++writing_;
    WriteFileAtomicallyThen(path, bytes, this, [this, path](bool ok, const QString& error) {
        // Lowered on failure too, and before the message, so a failed export no longer counts as
        // running while its message is shown.
        --writing_;
        if (!ok)
            dialogs_.showMessage(
                language_.pick("%1 could not be written: %2", "%1 ließ sich nicht schreiben: %2")
                    .arg(QDir::toNativeSeparators(path), error));
    });
}

// The PNG is encoded in memory before any question is asked, so a failure is told before the user
// has chosen a file name.
void TYearViewWindow::ExportPng() {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // An empty file reported as written would be worse than no file.
    if (!buffer.isOpen() || !picture().save(&buffer, "PNG") || bytes.isEmpty()) {
        dialogs_.showMessage(
            language_.pick("The picture could not be made as PNG: nothing was written.",
                           "Das Bild ließ sich nicht als PNG erzeugen: nichts geschrieben."));
        return;
    }
    exportBytes(language_.pick("Export the picture", "Bild exportieren"),
                QStringLiteral("KravixYear_%1.png").arg(edt_Year->value()),
                language_.pick("PNG pictures (*.png)", "PNG-Bilder (*.png)"), bytes);
}

void TYearViewWindow::ExportCsv() {
    // Without a profile there are no nights to write, and no dialog opens.
    if (!profile_) return;
    exportBytes(language_.pick("Export the nights", "Nächte exportieren"),
                QStringLiteral("KravixYear_%1.csv").arg(edt_Year->value()),
                language_.pick("CSV files (*.csv)", "CSV-Dateien (*.csv)"), profile_->csv());
}
