#pragma once
// The names of the main window's controls, shared by the layout, the painters and the
// application: the control's window id where it has one, otherwise a key of our own for the
// controls created with id 0.

namespace tavo {

// Keys of the controls (values below 1000 are the window ids).
namespace ctl {
inline constexpr int themeButton = 113;
inline constexpr int helpLink = 114;
inline constexpr int mailLink = 115;
inline constexpr int bluetoothSettings = 119;
inline constexpr int pairSearch = 121;
inline constexpr int pairList = 120;
inline constexpr int pairInstructions = 117;
inline constexpr int confirmPair = 118;
inline constexpr int versionField = 109;
inline constexpr int recordVersion = 110;
inline constexpr int advance = 111;
inline constexpr int saveLog = 106;  // both "Сохранить журнал" (page 1) and "Сохранить..." (page 2)
inline constexpr int repeatSX00 = 123;
inline constexpr int bleList = 102;
inline constexpr int bleSearch = 101;
inline constexpr int browse = 103;
inline constexpr int startOTA = 104;
inline constexpr int verbose = 105;
inline constexpr int backToStart = 122;
inline constexpr int clearLog = 107;
inline constexpr int copyLog = 116;

// Controls without a window id.
inline constexpr int headerTitle = 1000;
inline constexpr int subtitle = 1001;
inline constexpr int footer = 1002;
inline constexpr int pairTitle = 1010;
inline constexpr int pairStatus = 1011;
inline constexpr int versionTitle = 1012;
inline constexpr int versionHint = 1013;
inline constexpr int versionCaption = 1014;
inline constexpr int versionStatus = 1015;
inline constexpr int sx32Placeholder = 1016;
inline constexpr int step3Title = 1017;
inline constexpr int step3Text = 1018;
inline constexpr int step3Status = 1019;
inline constexpr int sx0fPlaceholder = 1020;
inline constexpr int workflowLine = 1021;
inline constexpr int saveLogPage2 = 1022;  // the page-2 "Сохранить..." (window id 106 as well)
inline constexpr int searchTitle = 1030;
inline constexpr int otaHint = 1031;
inline constexpr int updateTitle = 1032;
inline constexpr int firmwarePath = 1033;
inline constexpr int firmwareInfo = 1034;
inline constexpr int otaWarning = 1035;
inline constexpr int statusLine = 1036;
inline constexpr int percentLabel = 1037;
inline constexpr int progressBar = 1038;
inline constexpr int logTitle = 1039;
inline constexpr int logView = 1040;
}  // namespace ctl

}  // namespace tavo
