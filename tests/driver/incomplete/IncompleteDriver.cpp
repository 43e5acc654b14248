// A driver library that has only a few of the 20 functions: the loader must refuse all of it.
#include <cstdint>

extern "C" {
int32_t KX_SetPort2(int32_t, int32_t) {
    return 0;
}
int32_t KX_WIFI_Ping_Form(int32_t) {
    return 1;
}
int32_t KX_GetDllVersion() {
    return 1;
}
int32_t KX_GetKXError() {
    return 0;
}
const char16_t* KX_GetKXErrorStr() {
    return u"";
}
}
