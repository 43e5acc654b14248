#pragma once
// The steps of the production mode. Each reports and logs its own failures; the loop looks only
// at the results.

#include <QString>
#include <QStringList>

#include "operations/OperationContext.h"

// told, when given, collects the boxes the step shows.
// Ok, DriverFailure (the voltage could not be read) or BatteryLow.
OperationResult CheckBatteryVoltage(OperationContext& c, QStringList* told = nullptr);
// 0, or the driver's negative result.
int SwitchOnDaliVoltage(OperationContext& c, QStringList* told = nullptr);
int SwitchOffDaliVoltage(OperationContext& c, QStringList* told = nullptr);

// Which ECG is on the bus.
struct DeviceIdentifier {
    enum class State {
        NoEcg,       // no ECG answered (a DALI error): no luminaire connected
        Identified,  // GTIN and serial number read
        Failed,      // the driver failed otherwise (its message was shown)
    };
    State state = State::NoEcg;
    qint64 gtin = 0;
    qint64 serial = 0;
    qint64 driverCode = 0;
    QStringList messages;

    bool sameLuminaire(const DeviceIdentifier& other) const {
        return state == State::Identified && other.state == State::Identified &&
               gtin == other.gtin && serial == other.serial;
    }
};
DeviceIdentifier ReadDeviceIdentifier(OperationContext& c);

// Writes c.ECGSettings into the identified ECG (c.GTIN), verifies when asked, signals the result
// by status window, sound and LEDs, and fills it into luminaire. Returns what the write did, which
// the run goes on by; the luminaire's result also fails when the LEDs failed after a good write.
// A Basic or foreign ECG is refused without a write: the bus itself is fine.
OperationResult ParametrisationVis(OperationContext& c, LuminaireOutcome& luminaire);
