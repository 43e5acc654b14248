#pragma once
// Texts more than one operation shows, kept in one place.

// The caption "write parameter" carries while a write runs. The endurance test has always
// spelled it with z ("Parametrization", "Parameterization"); operators know both by sight, so
// both stay as they are.
inline constexpr const char* kPleaseWaitWrite =
    "Parametrisation - Please Wait - Parametrierung - Bitte Warten - Parametrisation - Please "
    "Wait - Parametrierung - Bitte Warten -Parametrisation - Please Wait - Parametrierung - Bitte "
    "Warten ";
inline constexpr const char* kPleaseWaitEndurance =
    "Parametrization - Please Wait - Parametrierung - Bitte Warten - Parameterization - Please "
    "Wait - Parametrierung - Bitte Warten -Parameterization - Please Wait - Parametrierung - Bitte "
    "Warten ";

// A write refused because its history row could not be stored (INI HistoryRequired=1).
inline constexpr const char* kHistoryRequiredEnglish =
    "The history cannot store this luminaire's row: it was not written and the run stops "
    "(HistoryRequired=1).";
inline constexpr const char* kHistoryRequiredGerman =
    "Die Historie kann die Zeile dieser Leuchte nicht speichern: sie wurde nicht beschrieben, der "
    "Lauf endet (HistoryRequired=1).";
