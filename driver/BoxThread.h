#pragma once
// The service box's driver on a thread of its own, for the program's whole life. The library is
// loaded, every one of its calls made and KX_DllFinish called on that thread, which runs an event
// loop (on Windows it also dispatches the thread's window messages, as a library with forms of
// its own needs). The calling thread hands each call over and waits for the answer in a local
// event loop that holds back the user's clicks and keys (delivered after the call, as a busy
// window receives them) but serves paints and timers: the window stays alive while the box works.

#include <QThread>
#include <functional>
#include <memory>

#include "ports/Ports.h"

class BoxThread final : public IKravixDriver {
  public:
    // make runs on the box thread and builds the driver there (a KravixDll loads its library).
    explicit BoxThread(std::function<std::unique_ptr<IKravixDriver>()> make);
    // The driver is destroyed (its library unloaded) on the box thread; then the thread ends.
    ~BoxThread() override;
    BoxThread(const BoxThread&) = delete;
    BoxThread& operator=(const BoxThread&) = delete;

    // The thread every call runs on.
    QThread* thread() { return &thread_; }

    int32_t KX_SetPort2(int32_t port, int32_t kind) override;
    int32_t KX_WIFI_Ping_Form(int32_t timeoutMs) override;
    int32_t KX_WIFI_Connect_Form(int32_t timeoutMs) override;
    int32_t KX_GetDllVersion() override;
    int32_t KX_ReadTypeOfHW() override;
    int32_t KX_ReadVersionFW() override;
    int64_t KX_ReadSnr() override;
    int32_t KX_GetBatteryVoltage() override;
    int32_t KX_SwitchStepUpConverter(int32_t on) override;
    int64_t KX_SC_ReadGTIN(int32_t address) override;
    int64_t KX_SC_ReadSerialNumber(int32_t address) override;
    int32_t KX_DALI_IsDaliError() override;
    int32_t KX_SC_WriteEepValues(int32_t address, int32_t count, const uint8_t* data,
                                 int32_t highIndex) override;
    int32_t KX_SC_ReadParametrising(int32_t address) override;
    int32_t KX_SC_GetParamValue(int32_t index) override;
    int32_t KX_Parametrisation_Blink_Success() override;
    int32_t KX_Parametrisation_Blink_Fail() override;
    int32_t KX_GetKXError() override;
    QString KX_GetKXErrorStr() override;
    int32_t KX_DllFinish() override;

  private:
    // Runs work on the box thread and returns when it has run; the caller's events (all but the
    // user's input) are served meanwhile.
    void runOnBoxThread(const std::function<void()>& work);
    template <typename F>
    auto call(F&& f) -> decltype(f(std::declval<IKravixDriver&>())) {
        decltype(f(std::declval<IKravixDriver&>())) result{};
        runOnBoxThread([&] { result = f(*driver_); });
        return result;
    }

    QThread thread_;
    std::unique_ptr<QObject> worker_;  // lives on the box thread: the calls' receiver
    std::unique_ptr<IKravixDriver> driver_;
};
