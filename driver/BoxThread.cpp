#include "driver/BoxThread.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QSemaphore>
#include <memory>

BoxThread::BoxThread(std::function<std::unique_ptr<IKravixDriver>()> make) {
    thread_.setObjectName(QStringLiteral("service box"));
    thread_.start();
    worker_ = std::make_unique<QObject>();
    worker_->moveToThread(&thread_);
    runOnBoxThread([&] { driver_ = make(); });
}

BoxThread::~BoxThread() {
    runOnBoxThread([&] { driver_.reset(); });
    thread_.quit();
    thread_.wait();
    worker_.reset();
}

namespace {
constexpr int kWaitSliceMs = 5;
}  // namespace

void BoxThread::runOnBoxThread(const std::function<void()>& work) {
    if (QThread::currentThread() == &thread_) {
        work();
        return;
    }
    // Shared with the box thread: it still touches the semaphore after the caller may have gone on.
    const auto done = std::make_shared<QSemaphore>();
    QMetaObject::invokeMethod(
        worker_.get(),
        [&work, done] {
            work();
            done->release();
        },
        Qt::QueuedConnection);
    if (!QCoreApplication::instance() || !QAbstractEventDispatcher::instance()) {
        done->acquire();
        return;
    }
    // The answer is waited for on the semaphore itself, in short slices between which the
    // caller's events are served: no wake-up through the event dispatcher is needed, which
    // Windows' dispatcher can miss in a handler nested in another (the wait then slept for ever),
    // and a quitting application, whose loops all return at once, neither spins here nor goes on
    // without the answer.
    bool served = false;
    while (!done->tryAcquire(1, kWaitSliceMs)) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        served = true;
    }
    // The events served here may have taken the wake-up meant for the loop this call is nested
    // in (Windows' dispatcher keeps one flag for it): without a new one, that loop would sleep
    // until the next event, after a quit for ever.
    if (served) QAbstractEventDispatcher::instance()->wakeUp();
}

int32_t BoxThread::KX_SetPort2(int32_t port, int32_t kind) {
    return call([=](IKravixDriver& d) { return d.KX_SetPort2(port, kind); });
}
int32_t BoxThread::KX_WIFI_Ping_Form(int32_t timeoutMs) {
    return call([=](IKravixDriver& d) { return d.KX_WIFI_Ping_Form(timeoutMs); });
}
int32_t BoxThread::KX_WIFI_Connect_Form(int32_t timeoutMs) {
    return call([=](IKravixDriver& d) { return d.KX_WIFI_Connect_Form(timeoutMs); });
}
int32_t BoxThread::KX_GetDllVersion() {
    return call([](IKravixDriver& d) { return d.KX_GetDllVersion(); });
}
int32_t BoxThread::KX_ReadTypeOfHW() {
    return call([](IKravixDriver& d) { return d.KX_ReadTypeOfHW(); });
}
int32_t BoxThread::KX_ReadVersionFW() {
    return call([](IKravixDriver& d) { return d.KX_ReadVersionFW(); });
}
int64_t BoxThread::KX_ReadSnr() {
    return call([](IKravixDriver& d) { return d.KX_ReadSnr(); });
}
int32_t BoxThread::KX_GetBatteryVoltage() {
    return call([](IKravixDriver& d) { return d.KX_GetBatteryVoltage(); });
}
int32_t BoxThread::KX_SwitchStepUpConverter(int32_t on) {
    return call([=](IKravixDriver& d) { return d.KX_SwitchStepUpConverter(on); });
}
int64_t BoxThread::KX_SC_ReadGTIN(int32_t address) {
    return call([=](IKravixDriver& d) { return d.KX_SC_ReadGTIN(address); });
}
int64_t BoxThread::KX_SC_ReadSerialNumber(int32_t address) {
    return call([=](IKravixDriver& d) { return d.KX_SC_ReadSerialNumber(address); });
}
int32_t BoxThread::KX_DALI_IsDaliError() {
    return call([](IKravixDriver& d) { return d.KX_DALI_IsDaliError(); });
}
int32_t BoxThread::KX_SC_WriteEepValues(int32_t address, int32_t count, const uint8_t* data,
                                        int32_t highIndex) {
    // data stays the caller's: it waits until the call has returned.
    return call(
        [=](IKravixDriver& d) { return d.KX_SC_WriteEepValues(address, count, data, highIndex); });
}
int32_t BoxThread::KX_SC_ReadParametrising(int32_t address) {
    return call([=](IKravixDriver& d) { return d.KX_SC_ReadParametrising(address); });
}
int32_t BoxThread::KX_SC_GetParamValue(int32_t index) {
    return call([=](IKravixDriver& d) { return d.KX_SC_GetParamValue(index); });
}
int32_t BoxThread::KX_Parametrisation_Blink_Success() {
    return call([](IKravixDriver& d) { return d.KX_Parametrisation_Blink_Success(); });
}
int32_t BoxThread::KX_Parametrisation_Blink_Fail() {
    return call([](IKravixDriver& d) { return d.KX_Parametrisation_Blink_Fail(); });
}
int32_t BoxThread::KX_GetKXError() {
    return call([](IKravixDriver& d) { return d.KX_GetKXError(); });
}
QString BoxThread::KX_GetKXErrorStr() {
    return call([](IKravixDriver& d) { return d.KX_GetKXErrorStr(); });
}
int32_t BoxThread::KX_DllFinish() {
    return call([](IKravixDriver& d) { return d.KX_DllFinish(); });
}
