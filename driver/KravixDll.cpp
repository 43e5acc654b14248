/*
 * Binds the driver library at run time and puts plain calls in front of it. Construction settles
 * everything: a path is found or given, the file's machine type is checked, the library is loaded
 * and its functions are looked up by name. A failure on the way leaves a text in loadError, and
 * that text is the one switch the rest depends on. While it is empty, calls go through the
 * looked-up pointers; otherwise they return a fixed value, or the text itself, and leave the
 * pointers alone.
 */
#include "driver/KravixDll.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QStringList>

#include "driver/LibraryMachine.h"
#include "util/ProgramPaths.h"

// The pointers may be called only while ok() holds. After a failed load some are null, and others
// may still hold addresses in a library that has been unloaded.
struct KravixDll::Impl {
    QLibrary library;
    QString loadError;  // empty when every function was resolved

    KX_SetPort2_fn SetPort2 = nullptr;
    KX_WIFI_Ping_Form_fn Ping = nullptr;
    KX_WIFI_Connect_Form_fn Connect = nullptr;
    KX_GetDllVersion_fn GetDllVersion = nullptr;
    KX_ReadTypeOfHW_fn ReadTypeOfHW = nullptr;
    KX_ReadVersionFW_fn ReadVersionFW = nullptr;
    KX_ReadSnr_fn ReadSnr = nullptr;
    KX_GetBatteryVoltage_fn GetBatteryVoltage = nullptr;
    KX_SwitchStepUpConverter_fn SwitchStepUpConverter = nullptr;
    KX_SC_ReadGTIN_fn ReadGTIN = nullptr;
    KX_SC_ReadSerialNumber_fn ReadSerialNumber = nullptr;
    KX_DALI_IsDaliError_fn IsDaliError = nullptr;
    KX_SC_WriteEepValues_fn WriteEepValues = nullptr;
    KX_SC_ReadParametrising_fn ReadParametrising = nullptr;
    KX_SC_GetParamValue_fn GetParamValue = nullptr;
    KX_Parametrisation_Blink_Success_fn BlinkSuccess = nullptr;
    KX_Parametrisation_Blink_Fail_fn BlinkFail = nullptr;
    KX_GetKXError_fn GetKXError = nullptr;
    KX_GetKXErrorStr_fn GetKXErrorStr = nullptr;
    KX_DllFinish_fn DllFinish = nullptr;

    bool ok() const { return loadError.isEmpty(); }
};

namespace {

// The cast is unchecked, so Fn must match the exported function's signature and calling convention
// exactly. A name that is not found is collected instead of ending the search, so that one message
// can list them all.
template <typename Fn>
void resolve(QLibrary& library, const char* name, Fn& target, QStringList& missing) {
    target = reinterpret_cast<Fn>(library.resolve(name));
    if (!target) missing << QString::fromLatin1(name);
}

}  // namespace

namespace {
// Worked out anew on each call. The QCoreApplication must exist by then, since
// applicationDirPath() depends on it.
ProgramPaths PathsOfThisProgram() {
    return ProgramPaths::decide(QCoreApplication::applicationDirPath(),
                                InstallLayout::ofThisBuild(), UserFolders::ofThisUser());
}
}  // namespace

QString KravixDll::defaultLibraryPath() {
    return PathsOfThisProgram().driverLibrary();
}

KravixDll::KravixDll() : KravixDll(PathsOfThisProgram()) {}

KravixDll::KravixDll(const ProgramPaths& paths) : d(std::make_unique<Impl>()) {
    if (paths.findDriverLibrary().isEmpty()) {
        // The installed driver folder first: that is where an administrator should put it.
        QStringList searched;
        // Prepending turns the order of driverDirs() round: folders A, B are reported as "B, A".
        for (const QString& dir : paths.driverDirs())
            searched.prepend(QDir::toNativeSeparators(dir));
        d->loadError = QStringLiteral("driver library %1 not found in %2")
                           .arg(driverLibraryFileName(), searched.join(QStringLiteral(", ")));
        // The pointers stay null here; the text just set keeps every forwarder away from them.
        return;
    }
    load(paths.driverLibrary());
}

KravixDll::KravixDll(const QString& libraryPath) : d(std::make_unique<Impl>()) {
    load(libraryPath);
}

// Passes three gates in turn: machine type, loading, completeness. Each one that fails leaves its
// reason in loadError; passing all of them leaves it empty, which is what ok() reads as success.
void KravixDll::load(const QString& libraryPath) {
    d->library.setFileName(libraryPath);
    // Told before loading: the system's own refusal of a library of the other bitness names
    // neither bitness nor the remedy.
    d->loadError = LibraryMachineMismatch(libraryPath, ThisProgramPeMachine());
    if (!d->loadError.isEmpty()) return;
    if (!d->library.load()) {
        d->loadError = QStringLiteral("driver library %1 could not be loaded: %2")
                           .arg(QDir::toNativeSeparators(libraryPath), d->library.errorString());
        return;
    }
    // Each name must be spelled as the library exports it. A function added to Impl needs its line
    // here too, or its pointer stays null while ok() is true.
    QStringList missing;
    resolve(d->library, "KX_SetPort2", d->SetPort2, missing);
    resolve(d->library, "KX_WIFI_Ping_Form", d->Ping, missing);
    resolve(d->library, "KX_WIFI_Connect_Form", d->Connect, missing);
    resolve(d->library, "KX_GetDllVersion", d->GetDllVersion, missing);
    resolve(d->library, "KX_ReadTypeOfHW", d->ReadTypeOfHW, missing);
    resolve(d->library, "KX_ReadVersionFW", d->ReadVersionFW, missing);
    resolve(d->library, "KX_ReadSnr", d->ReadSnr, missing);
    resolve(d->library, "KX_GetBatteryVoltage", d->GetBatteryVoltage, missing);
    resolve(d->library, "KX_SwitchStepUpConverter", d->SwitchStepUpConverter, missing);
    resolve(d->library, "KX_SC_ReadGTIN", d->ReadGTIN, missing);
    resolve(d->library, "KX_SC_ReadSerialNumber", d->ReadSerialNumber, missing);
    resolve(d->library, "KX_DALI_IsDaliError", d->IsDaliError, missing);
    resolve(d->library, "KX_SC_WriteEepValues", d->WriteEepValues, missing);
    resolve(d->library, "KX_SC_ReadParametrising", d->ReadParametrising, missing);
    resolve(d->library, "KX_SC_GetParamValue", d->GetParamValue, missing);
    resolve(d->library, "KX_Parametrisation_Blink_Success", d->BlinkSuccess, missing);
    resolve(d->library, "KX_Parametrisation_Blink_Fail", d->BlinkFail, missing);
    resolve(d->library, "KX_GetKXError", d->GetKXError, missing);
    resolve(d->library, "KX_GetKXErrorStr", d->GetKXErrorStr, missing);
    resolve(d->library, "KX_DllFinish", d->DllFinish, missing);
    if (!missing.isEmpty()) {
        // A library that lacks a function is not the one this program was built for: use none.
        d->loadError = QStringLiteral("driver library %1 lacks the function(s) %2")
                           .arg(QDir::toNativeSeparators(d->library.fileName()),
                                missing.join(QStringLiteral(", ")));
        // Pointers resolved above are stale from here on, but loadError is already set, so they
        // are not called.
        d->library.unload();
    }
}

// Defined here because unique_ptr can destroy Impl only where its type is complete.
KravixDll::~KravixDll() = default;

bool KravixDll::isLoaded() const {
    return d->ok();
}
QString KravixDll::loadError() const {
    return d->loadError;
}

// Supplies the whole return statement. The call is evaluated only when ok() holds, so a null or
// stale pointer is not followed.
#define KX_FORWARD(call, failed) return d->ok() ? d->call : (failed)

int32_t KravixDll::KX_SetPort2(int32_t port, int32_t kind) {
    KX_FORWARD(SetPort2(port, kind), kLoadErrorCode);
}
int32_t KravixDll::KX_WIFI_Ping_Form(int32_t timeoutMs) {
    // Gives 0 without a library, not kLoadErrorCode; isLoaded() tells that case from a 0 the
    // library returned.
    KX_FORWARD(Ping(timeoutMs), 0);
}
int32_t KravixDll::KX_WIFI_Connect_Form(int32_t timeoutMs) {
    KX_FORWARD(Connect(timeoutMs), 0);
}
int32_t KravixDll::KX_GetDllVersion() {
    KX_FORWARD(GetDllVersion(), kLoadErrorCode);
}
int32_t KravixDll::KX_ReadTypeOfHW() {
    KX_FORWARD(ReadTypeOfHW(), kLoadErrorCode);
}
int32_t KravixDll::KX_ReadVersionFW() {
    KX_FORWARD(ReadVersionFW(), kLoadErrorCode);
}
int64_t KravixDll::KX_ReadSnr() {
    KX_FORWARD(ReadSnr(), kLoadErrorCode);
}
int32_t KravixDll::KX_GetBatteryVoltage() {
    KX_FORWARD(GetBatteryVoltage(), kLoadErrorCode);
}
int32_t KravixDll::KX_SwitchStepUpConverter(int32_t on) {
    KX_FORWARD(SwitchStepUpConverter(on), kLoadErrorCode);
}
int64_t KravixDll::KX_SC_ReadGTIN(int32_t address) {
    KX_FORWARD(ReadGTIN(address), kLoadErrorCode);
}
int64_t KravixDll::KX_SC_ReadSerialNumber(int32_t address) {
    KX_FORWARD(ReadSerialNumber(address), kLoadErrorCode);
}
int32_t KravixDll::KX_DALI_IsDaliError() {
    KX_FORWARD(IsDaliError(), 0);
}
int32_t KravixDll::KX_SC_WriteEepValues(int32_t address, int32_t count, const uint8_t* data,
                                        int32_t highIndex) {
    // The pointer is handed on as it is, so data must stay readable until the call returns.
    KX_FORWARD(WriteEepValues(address, count, data, highIndex), kLoadErrorCode);
}
int32_t KravixDll::KX_SC_ReadParametrising(int32_t address) {
    KX_FORWARD(ReadParametrising(address), kLoadErrorCode);
}
int32_t KravixDll::KX_SC_GetParamValue(int32_t index) {
    KX_FORWARD(GetParamValue(index), kLoadErrorCode);
}
int32_t KravixDll::KX_Parametrisation_Blink_Success() {
    KX_FORWARD(BlinkSuccess(), kLoadErrorCode);
}
int32_t KravixDll::KX_Parametrisation_Blink_Fail() {
    KX_FORWARD(BlinkFail(), kLoadErrorCode);
}
int32_t KravixDll::KX_GetKXError() {
    KX_FORWARD(GetKXError(), kLoadErrorCode);
}
QString KravixDll::KX_GetKXErrorStr() {
    // The library's text is copied at once, so the caller's string does not depend on the
    // library's buffer.
    return d->ok() ? KX_CopyErrorText(d->GetKXErrorStr()) : d->loadError;
}
int32_t KravixDll::KX_DllFinish() {
    KX_FORWARD(DllFinish(), 0);
}

#undef KX_FORWARD

QString KX_CopyErrorText(const char16_t* text) {
    if (!text) return {};
    // The limit is tested before the character is read, so a text without a terminator is cut at
    // kErrorTextMaxUnits and nothing beyond is touched.
    qsizetype length = 0;
    while (length < kErrorTextMaxUnits && text[length] != 0) ++length;
    // A deep copy: the replacements below leave the library's memory unchanged. If the limit cut a
    // surrogate pair in two, the lone half left at the end is replaced below.
    QString copy(reinterpret_cast<const QChar*>(text), length);
    const QChar replacement(QChar::ReplacementCharacter);
    for (qsizetype i = 0; i < copy.size(); ++i) {
        const char16_t c = copy[i].unicode();
        // For example, D83D DE00 is kept whole, while D83D followed by "A" fails this test: D83D
        // is replaced and "A" is looked at in the next round.
        if (QChar::isHighSurrogate(c) && i + 1 < copy.size() &&
            QChar::isLowSurrogate(copy[i + 1].unicode())) {
            ++i;  // a whole pair: a character beyond the BMP
            continue;
        }
        const bool control =
            (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') || (c >= 0x7F && c <= 0x9F);
        // One unit is exchanged for one, so the length and the index stay valid: 0x07 becomes
        // U+FFFD, a tab or line break stays.
        if (control || QChar::isSurrogate(c) || c == 0xFFFE || c == 0xFFFF) copy[i] = replacement;
    }
    return copy;
}
