#pragma once
// The production history from the operations' side: each operation on one luminaire leaves one
// row, committed before the program goes on. A recorder lives for one operation on one luminaire
// ("write parameter", "read parameter", one luminaire of the production run) and remembers what the
// user was told meanwhile, so the row's message is the text of the boxes shown.
//
//   HistoryRecorder history(c, HistoryOperation::Write);   // first, before anything is shown
//   ... history.result = ...; history.gtin = ...;
//   history.record();                                      // at the end, before going on

#include <QString>
#include <QStringList>
#include <array>
#include <memory>
#include <optional>

#include "history/History.h"
#include "operations/OperationContext.h"
#include "settings/ECGSettings.h"

class HistoryRecorder {
  public:
    // startsRun: a single operation is a run of its own (a database error is told at its end);
    // the luminaires of a production run share the run that HistoryRunStart began.
    HistoryRecorder(OperationContext& c, HistoryOperation operation, bool startsRun = true);
    ~HistoryRecorder();
    HistoryRecorder(const HistoryRecorder&) = delete;
    HistoryRecorder& operator=(const HistoryRecorder&) = delete;

    std::optional<qint64> gtin;
    std::optional<qint64> serial;
    qint64 result = 0;
    // The nine EEPROM values, in the order of the settings file's addresses.
    std::optional<std::array<quint8, 9>> eeprom;

    // GTIN and serial number from the production run's identifier ";GTIN;serial".
    void setIdentifier(const QString& identifier);
    // The values a write of settings puts into the EEPROM.
    void setWritten(const TECGSettings& settings);
    // Commits the row once (later calls do nothing). A single operation tells a database error at
    // once; a production run keeps it for its end.
    void record();

  private:
    class CapturingDialogs;
    class CapturingStatus;
    OperationContext& c_;
    HistoryOperation operation_;
    bool startsRun_;
    bool recorded_ = false;
    std::unique_ptr<CapturingDialogs> dialogs_;
    std::unique_ptr<CapturingStatus> status_;
};

// A production run: its database error is told once, when the run ends.
void HistoryRunStart(OperationContext& c);
void HistoryRunEnd(OperationContext& c);

// Opens the history named by the INI values Station and HistoryDatabase (empty when absent) into
// c.History, owned by owner; dataDir holds the default SQLite file. A problem is told once in a
// message box and never stops the caller.
void OpenHistory(OperationContext& c, std::unique_ptr<IHistory>& owner, const QString& iniStation,
                 const QString& iniHistoryDatabase, const QString& dataDir);
