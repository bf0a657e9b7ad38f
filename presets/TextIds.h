#pragma once
// Names of the text-table ids (texts.tsv) that the code passes to GetText,
// the message window or the info window, grouped by where the text appears.
// The numbers are the table's and never change; the comment gives the
// English wording. A text the code starts to use gets its name here.
//
// The demo input's name (59) lives with the demo input as kDemoDeviceTextId,
// since the audio layer cannot see this header.

namespace sonvera::textid {

// No text: the message window leaves that caption or button empty.
inline constexpr int kNone = 0;

// Buttons of the message and info windows.
namespace button {
inline constexpr int kClose = 19;          // "Close"
inline constexpr int kChangeDisplay = 92;  // "CHANGE DISPLAY"
inline constexpr int kExit = 208;          // "Exit"
inline constexpr int kCancel = 403;        // "Cancel"
inline constexpr int kApply = 427;         // "Apply" ("Anwenden")
inline constexpr int kNext = 562;          // "Next"
inline constexpr int kRepeat = 938;        // "Repeat"
inline constexpr int kUse = 939;           // "Apply" ("Verwenden")
inline constexpr int kClear = 1012;        // "Clear"
inline constexpr int kSameChannel = 1186;  // "Please choose two different input channels ..."
inline constexpr int kOkay = 1054;         // "Okay"
inline constexpr int kReset = 1122;        // "Reset"
inline constexpr int kReplace = 1123;      // "Replace"
inline constexpr int kContinueMeasurement = 1124;  // "Continue Measurement"
inline constexpr int kContinueProgram = 1125;      // "Continue App"
inline constexpr int kGotIt = 1126;                // "Got It"
}  // namespace button

// The program as a whole: captions, start-up, welcome, reset, exit.
namespace program {
inline constexpr int kCaption = 101;              // "Sonvera 2023": window, tray and message title
inline constexpr int kWelcome = 568;              // what the program does
inline constexpr int kWelcomeAdvice = 573;        // calibrate and correct before measuring
inline constexpr int kStillMeasuring = 76;        // "You're still measuring."
inline constexpr int kStopMeasurementFirst = 77;  // "You need to stop the measurement first."
inline constexpr int kStillMeasuringTitle = 78;   // "!STILL MEASURING!"
inline constexpr int kExitWhileMeasuring = 80;    // "A measurement is running. Exit anyway?"
inline constexpr int kImportPreviousSettings = 793;  // settings of a previous version found
inline constexpr int kResetAllWarning = 853;    // "This will reset all values to their default"
inline constexpr int kClickYesToProceed = 854;  // "Click on YES to proceed"
inline constexpr int kShutdownEndsMeasurement = 865;  // the system ends the measurement
inline constexpr int kSystemTimeChanged = 925;        // "System Time Changed"
}  // namespace program

// Captions of the main menu and its items.
namespace menu {
inline constexpr int kProduct = 207;           // "Sonvera"
inline constexpr int kExit = 208;              // "Exit"
inline constexpr int kSettings = 209;          // "Settings"
inline constexpr int kConfiguration = 210;     // "Configuration"
inline constexpr int kAudioSetup = 211;        // "Audio Device Setup"
inline constexpr int kCalibrate = 212;         // "Calibrate SPL"
inline constexpr int kFindLoudestMic = 213;    // "Find Location with Highest SPL (Measurement-Mic)"
inline constexpr int kGetCorrection = 214;     // "Get Correction Data"
inline constexpr int kSelectLimits = 215;      // "Select Limits"
inline constexpr int kOptions = 217;           // "Options"
inline constexpr int kDataAndHints = 221;      // "Data and Hints"
inline constexpr int kEditDescription = 222;   // "Enter / Edit Description"
inline constexpr int kEditHints = 223;         // "Edit Hints"
inline constexpr int kMeasure = 224;           // "Measure"
inline constexpr int kStartMeasurement = 225;  // "Start Measurement"
inline constexpr int kEndMeasurement = 227;    // "End Measurement"
inline constexpr int kReport = 228;            // "Report"
inline constexpr int kShowReport = 229;        // "Show Report"
inline constexpr int kPrintReportFromFile = 230;  // "Print Report from File"
inline constexpr int kPrintLastReport = 231;      // "Print Report of the last measurement"
inline constexpr int kNoFileAssigned = 109;       // "No file assigned" (the last report's hint)
inline constexpr int kRestoreReport = 232;        // "Restore the report of a crashed Measurement"
inline constexpr int kInfo = 233;                 // "Info"
inline constexpr int kCurrentSettings = 234;      // "Current Settings"
inline constexpr int kAudioInput = 235;           // "Audio Input"
inline constexpr int kResetVuPeak = 236;          // "Reset VU Peak-Hold"
inline constexpr int kLanguageGerman = 262;       // "German"
inline constexpr int kLanguageEnglish = 263;      // "English"
inline constexpr int kFindLoudestRef = 300;  // "Locate the location with the highest SPL (Ref-Mic)"
inline constexpr int kMeasurementLocation = 638;  // "Location of measurement"
inline constexpr int kResetAll = 852;             // "Reset All Settings"
inline constexpr int kCalibrationTable = 1009;    // "Calibration & Verification"
inline constexpr int kVerification = 1087;        // "Verification"
}  // namespace menu

// Whether a measurement can start: the readiness hints and their info window.
namespace readiness {
inline constexpr int kAudioNotRunning = 6;       // "AUDIO I/O NOT RUNNING!"
inline constexpr int kNoAudioTitle = 81;         // "Audio input not running"
inline constexpr int kNoAudioHint = 82;          // cannot start while the audio input is stopped
inline constexpr int kNoCorrectionsTitle = 83;   // "No valid correction data"
inline constexpr int kNoCorrectionsHint = 84;    // determine the corrections first
inline constexpr int kNoCalibrationTitle = 85;   // "No valid calibration"
inline constexpr int kNoCalibrationHint = 86;    // calibrate first
inline constexpr int kCalibrationInvalid = 105;  // "The current SPL Calibration is not valid."
inline constexpr int kCalibrateNow = 106;        // "Please calibrate your mic(s) now."
inline constexpr int kCorrectionsInvalid = 107;  // "The current correction values are not valid. "
inline constexpr int kDetermineCorrections = 108;   // "Please determine the correction values now."
inline constexpr int kNoCorrectionData = 195;       // "No valid correction data found"
inline constexpr int kCorrectionsDetermined = 198;  // "Correction values determined: " + date
inline constexpr int kInsufficientHeadroom = 226;   // "Insufficent Headroom"
inline constexpr int kLimitAboveHeadroom = 237;     // the limit of %s is above the highest level
inline constexpr int kClearCorrectionData = 266;    // valid correction data found: clear it?
}  // namespace readiness

// The running measurement: event log, memo lines, status line, stop.
namespace measurement {
inline constexpr int kStartedEvent = 40;            // " Measurement started"
inline constexpr int kStartedStatus = 41;           // "Measurement started: "
inline constexpr int kNextPeriodEnds = 61;          // "  Next period ends: "
inline constexpr int kSureToStop = 62;              // "Sure to stop the Measurement?"
inline constexpr int kSecurityCheck = 63;           // "Security Check"
inline constexpr int kStoppedEvent = 64;            // " Measurement stopped"
inline constexpr int kPeriodStartedStatus = 73;     // "Period started: "
inline constexpr int kPeriodEnds = 74;              // "  ends: "
inline constexpr int kMaximum = 117;                // " maximum: "
inline constexpr int kReachedAt = 118;              // "Reached at "
inline constexpr int kOnDate = 119;                 // " on "
inline constexpr int kSelectedConfiguration = 161;  // "Selected Configuration"
inline constexpr int kCurrentSettings = 175;        // "Current Settings"
inline constexpr int kPeriodStarted = 425;          // "Period started"
inline constexpr int kPeriodEnded = 426;            // "Period ended"
inline constexpr int kAt = 575;                     // "at"
inline constexpr int kUserDefinedSetting = 826;     // "User defined setting"
inline constexpr int kAutoStart = 830;              // "Auto start"
inline constexpr int kUserPreset = 846;             // "User preset: "
}  // namespace measurement

// Alarms and special events.
namespace alarm {
inline constexpr int kSpecialEvents = 861;  // "Special Events"
inline constexpr int kExceeded = 896;       // "Exceed"
inline constexpr int kFellBelow = 897;      // "Fall below"
}  // namespace alarm

// The audio input.
namespace audio {
inline constexpr int kDeviceStopped = 25;         // "Audio Device stopped"
inline constexpr int kDeviceNotResponding = 199;  // "The audio device is not responding:"
inline constexpr int kInputStopped = 200;         // "Audio input has stopped."
inline constexpr int kMeasurementStopped = 201;   // "The measurement has been stopped."
inline constexpr int kNotRespondingNote = 202;    // a further line; empty in both languages
inline constexpr int kInputVolumeChanged = 857;   // "Input volume changed"
inline constexpr int kSetupTitle = 211;           // "Audio Device Setup"
// The multichannel driver's start and notices.
inline constexpr int kAsioNoAccess = 961;          // "Unable to access the ASIO device: "
inline constexpr int kAsioNoAccessEnd = 962;       // a second line; empty in English
inline constexpr int kAsioStartTitle = 963;        // "Start of the ASIO Device"
inline constexpr int kAsioStartFailed = 964;       // "Unable to start the ASIO Device"
inline constexpr int kAsioResetToWave = 965;       // "Reset to the windows default audio setting."
inline constexpr int kAsioStartFailedTitle = 966;  // "ASIO Device Start Failed"
inline constexpr int kAsioRateIs = 967;  // "The selected ASIO I/O device uses a samplingrate of "
inline constexpr int kSamplesPerSec = 968;      // "samples/s"
inline constexpr int kAsioRateOnly48k = 969;    // "Sonvera supports a samplingrate of 48000 ..."
inline constexpr int kNoDeviceSelected = 970;   // "No audio device selected. Please select ..."
inline constexpr int kCannotOpen = 971;         // "This audio device cannot be opened:"
inline constexpr int kRunsOnDemo = 972;         // "Sonvera now runs on the demo signal: ..."
inline constexpr int kOutputStartFailed = 973;  // "Error starting out device" (an event)
inline constexpr int kAsioBufferSizeChanged = 974;  // "ASIO Buffer Size Changed to: " (an event)
inline constexpr int kAsioResetByDriver = 975;      // "ASIO Reset by Driver " (an event)
inline constexpr int kAsioResetRequest = 976;       // "ASIO Reset Request " (an event)
}  // namespace audio

// Files: saving, replacing, opening, passwords.
namespace files {
inline constexpr int kReplaceQuestion =
    35;                                   // "The file: %s still exists. Do you want to replace it?"
inline constexpr int kReplaceTitle = 36;  // "Replace File"
inline constexpr int kSaveDialogTitle = 38;    // "Save Measurement"
inline constexpr int kSaveDialogFilter = 39;   // "Sonvera Report|*.svm"
inline constexpr int kNotFound = 286;          // "File not found:"
inline constexpr int kFileUpdated = 783;       // "Sonvera has updated the file %s ... save it?"
inline constexpr int kInvalidFileReset = 784;  // invalid file information: reset the data?
inline constexpr int kCouldNotSaveAs = 917;    // "The measurement could not be saved as %s. ..."
inline constexpr int kCouldNotSave = 918;      // "Could not Save!"
inline constexpr int kShowPassword = 996;      // "Show password"
inline constexpr int kPasswordPrompt =
    997;                                    // "The file %s is encrypted. Please enter the password"
inline constexpr int kEncryption = 998;     // "File Encryption"
inline constexpr int kWrongPassword = 999;  // "The password is not correct for %s."
}  // namespace files

// The level display: field titles, value labels, info windows.
namespace display {
inline constexpr int kCurrent = 60;             // "Current"
inline constexpr int kLowerLeftValue = 90;      // "Value displayed at the lower left"
inline constexpr int kLowerRightValue = 91;     // "Value displayed at the top" (fourth field)
inline constexpr int kMiddleValue = 93;         // "Value displayed in the middle"
inline constexpr int kTopValue = 94;            // "Value displayed at the top"
inline constexpr int kNoDisplaySelected = 120;  // "No Display Selected"
inline constexpr int kCurrentShare = 123;       // ", Current: "
inline constexpr int kSecondsClose = 124;       // " Seconds)"
inline constexpr int kExpectationValue = 126;   // "Expectation Value ("
inline constexpr int kMaxOfMeasurement = 127;   // "Max %s of the measurement"
inline constexpr int kMax = 128;                // "Max "
inline constexpr int kToGive = 131;             // "To Give ("
inline constexpr int kPreviewDifference = 133;  // "Preview Difference ("
inline constexpr int kRmsFast = 135;            // "Δ RMS %s (FAST)"
inline constexpr int kRmsSlowHold = 136;        // "RMS %s Hold (SLOW)"
inline constexpr int kDeltaRmsSlow = 138;       // "Δ RMS %s (SLOW)"
inline constexpr int kHighestPeakMeasurement =
    301;                                        // "Highest Peak Value of the current Measurement"
inline constexpr int kDate = 302;               // "Date: "
inline constexpr int kTime = 303;               // "Time: "
inline constexpr int kHighestPeakPeriod = 304;  // "Highest Peak Value of the current Period"
inline constexpr int kTcpIpServer = 928;        // "TCP/IP Server"
inline constexpr int kPeriod = 1043;            // "Intervall"
inline constexpr int kMeasurement = 1044;       // "Measurement"
}  // namespace display

// Titles of the display modes in the mode catalogue (the field menus and the
// mode lists). Peak and hold titles shared with the fields are in display.
namespace modetitle {
inline constexpr int kNoDisplay = 409;            // "No Display"
inline constexpr int kLeqShortTerm = 410;         // "Leq Short Term"
inline constexpr int kLeq = 411;                  // "Leq dB"
inline constexpr int kLeqPercent = 412;           // "Leq percentage"
inline constexpr int kPreviewLeq = 413;           // "Preview based on Leq"
inline constexpr int kPreviewBoth = 414;          // "Preview based on both Leq values"
inline constexpr int kMaxLeqShortTerm = 415;      // "Maximum Leq Short Term"
inline constexpr int kMaxLeq = 416;               // "Maximum Leq"
inline constexpr int kLeqToLimit = 417;           // "Leq Difference to Limit"
inline constexpr int kLeqShortTermToLimit = 418;  // "Leq Short Time Difference to Limit"
inline constexpr int kPreviewToLimit = 419;       // "Preview Difference based on Leq"
inline constexpr int kPreviewBothToLimit = 420;   // "Preview Difference based on both Leq values"
inline constexpr int kLeq120 = 421;               // "Leq 120 Minutes accumulated"
inline constexpr int kRmsFast = 422;              // "RMS %s Fast (Average 125 ms)"
inline constexpr int kRmsSlow = 423;              // "RMS %s Slow (Average 1 Second)"
inline constexpr int kLeqFull = 710;              // "LEQ (full)"
inline constexpr int kPeak = 389;                 // "Setup Peak - Measurement" ("Peakwerte")
}  // namespace modetitle

// The display selection window: its headings, the caption of the current
// peak row and the caption when no field is being changed.
namespace selectdisplay {
inline constexpr int kCaption = 92;           // "CHANGE DISPLAY"
inline constexpr int kHeadingLeq = 438;       // "LEQ"
inline constexpr int kHeadingLeqShort = 439;  // "LEQ SHORT TERM"
inline constexpr int kHeadingPreview = 1036;  // "Preview"
inline constexpr int kHeadingToGive = 1037;   // "To Give"
inline constexpr int kHeadingSpl = 1038;      // "Sound Pressure Level"
inline constexpr int kHeadingMaximum = 1039;  // "Maximum Values"
inline constexpr int kCurrentPeak = 1110;     // "Current Peak Reading"
}  // namespace selectdisplay

// Parts of level labels and of the record's texts.
namespace label {
inline constexpr int kFixed = 121;               // "(Fixed)"
inline constexpr int kMoving = 122;              // "(Moving)"
inline constexpr int kNotDone = 739;             // "Not done"
inline constexpr int kWholeMeasurement = 823;    // "of the whole measurement"
inline constexpr int kClass1 = 1074;             // "Class 1"
inline constexpr int kClass2 = 1075;             // "Class 2"
inline constexpr int kClassNotSpecified = 1081;  // "Not specified"
}  // namespace label

// The start check and the peak headroom warning before a measurement.
namespace startcheck {
inline constexpr int kCalibrateBeforeMeasuring = 29;  // "please perform a calibration before ..."
inline constexpr int kLastCalibrationOn = 30;         // "Last calibration performed "
inline constexpr int kAt = 31;                        // " at "
inline constexpr int kRepeatCalibration = 32;         // "Please repeat the calibration process."
inline constexpr int kLimit = 163;                    // "Limit: "
inline constexpr int kWarningThreshold = 164;         // "Threshold of warning: "
inline constexpr int kMaxSplHeading = 176;            // "The input can handle a max SPL of "
inline constexpr int kCannotMonitorLeqAndPeak = 177;  // ... "the LEQ and the PEAK correctly!"
inline constexpr int kCannotMonitorPeak = 178;        // ... "the PEAK correctly!!"
inline constexpr int kPeakNotLimited = 179;    // "The peak level is not limited by the ... chain."
inline constexpr int kDescribeLimiting = 180;  // "Describe how the peak level is limited otherwise"
inline constexpr int kLimiterExample = 181;    // "(e.g. limiter in the system processor)."
inline constexpr int kCancelMeasurement = 268;   // "Cancel Measurement"
inline constexpr int kPerformCalibration = 269;  // "Perform Calibration"
inline constexpr int kStartAnyway = 270;         // "Start Measurement" ("Trotzdem messen")
inline constexpr int kMeasure = 316;             // "Measure"
inline constexpr int kHeadroomCaption = 317;     // "Max SPL below Limit!"
inline constexpr int kFileName = 833;            // "Filename"
inline constexpr int kNoDiskSpace = 916;         // "Not enough disk space available"
}  // namespace startcheck

// The recording of exceedances.
namespace recording {
inline constexpr int kNotCreatable = 919;  // "Cannot create the recording file " + name
}  // namespace recording

// The reminders of calibration and verification at start-up.
namespace reminder {
inline constexpr int kNoValidCalibration = 28;       // "No vaild Calibration Data found, "
inline constexpr int kLastCalibration = 165;         // "Last calibraton: "
inline constexpr int kTitle = 1088;                  // "Reminder"
inline constexpr int kDaysSinceCalibration = 1089;   // "%s days since last calibration."
inline constexpr int kDaysSinceVerification = 1090;  // "%s days since last verification"
inline constexpr int kNoVerification = 1091;         // "No verifcation performed"
inline constexpr int kScheduledVerification = 1092;  // "Scheduled verifcation"
inline constexpr int kScheduledCalibration = 1093;   // "Scheduled calibration"
inline constexpr int kLastVerification = 1094;       // "Last verification"
}  // namespace reminder

// The calibration wizard.
namespace wizard {
inline constexpr int kCancel = 403;               // "Cancel"
inline constexpr int kApply = 939;                // "Apply"
inline constexpr int kNext = 562;                 // "Next"
inline constexpr int kStartCalibration = 561;     // "Start Calibration"
inline constexpr int kStartVerification = 1100;   // "Start Verification"
inline constexpr int kRepeat = 938;               // "Repeat"
inline constexpr int kNominalHint = 508;          // "Enter the nominal level of the calibrator. "
inline constexpr int kUseDot = 509;               // "Please use a dot as decimal-separator."
inline constexpr int kUseComma = 510;             // "Please use a comma as decimal-separator."
inline constexpr int kLastVerification = 1094;    // "Last verification"
inline constexpr int kNoVerification = 1091;      // "No verifcation performed"
inline constexpr int kLastCalibrationM = 503;     // "Last calibration measurement mic: "
inline constexpr int kNoCalibrationM = 504;       // "No calibration data for measurement mic"
inline constexpr int kLastCalibrationR = 505;     // "Last calibration reference mic: "
inline constexpr int kNoCalibrationR = 506;       // "No calibration data for reference mic"
inline constexpr int kCaptionM = 516;             // "Calibration of the measurement-mic"
inline constexpr int kCaptionR = 517;             // "Calibration of the reference-mic"
inline constexpr int kCaptionCheckBefore = 1080;  // "Verification before the measurement"
inline constexpr int kCaptionCheckAfter = 66;     // "Repeat Calibration after Measurement"
inline constexpr int kMethodHeading = 545;        // "Calibrate using"
inline constexpr int kMethodCalibrator = 546;     // "Acustic - calibrator / Pistophon (DIN15905-5)"
inline constexpr int kMethodMeter = 547;          // "Comparisation with the reading of a SPL-Meter"
inline constexpr int kMicHeading = 548;           // "Which mic do you want to calibrate?"
inline constexpr int kMicMOnly = 549;             // "Calibrate the measurement-mic (M) only"
inline constexpr int kMicBoth = 550;              // "Calibrate both mics (M + R)"
inline constexpr int kMicROnly = 551;             // "Calibrate the reference-mic (R) only"
inline constexpr int kDescribeCalibrator = 514;   // "Type and serial-number of the calibrator used"
inline constexpr int kDescribeMeter =
    515;  // "Type, serial-number and accuracy-class of the SPL meter"
inline constexpr int kEnterNominal = 553;    // "Please enter the nominal level of the calibrator:"
inline constexpr int kFinishWithNext = 554;  // "Finish your input by clicking on NEXT"
inline constexpr int kMenuReference = 931;   // "SPL Reference Value"
inline constexpr int kMenuLastUsed = 930;    // "Last used"
inline constexpr int kMeterHeading = 543;    // "Reading of theSPL meter"
inline constexpr int kMeterInstruction =
    544;                                // where to stand, A and SLOW, 1 kHz sine, 80-95 dB(A)
inline constexpr int kApplyToM = 525;   // "Apply the calibrator to the measurement-mic"
inline constexpr int kApplyToR = 524;   // "Apply the calibrator to the reference-mic"
inline constexpr int kActivate = 522;   // "Please activate the calibrator."
inline constexpr int kSeeManual = 523;  // "See the manual of the calibrator for details."
inline constexpr int kPositionM = 518;  // "Position the measurement-mic at the"
inline constexpr int kPositionR = 519;
inline constexpr int kAtMeterPosition = 520;         // "position of the SPL meter."
inline constexpr int kReplaySine = 521;              // "Please replay the sine-wave again."
inline constexpr int kThenStart = 526;               // "Afterwards click on START CALIBRATION"
inline constexpr int kThenStartVerification = 1101;  // "Now click on START VERFIFCATION"
inline constexpr int kCalibrator = 1019;             // "Calibrator"
inline constexpr int kNominalSpl = 1121;             // "Nominal SPL"
inline constexpr int kCheckWiring = 511;       // "Please check the output signal and the wireing."
inline constexpr int kCheckCalibrator = 512;   // "Check seating and function of the calibrator."
inline constexpr int kCalculatedMax = 513;     // "Calculated maximum level (without correction)"
inline constexpr int kInputEvaluation = 1114;  // "Input level and crest factor evaluation"
inline constexpr int kPreVerification = 1113;  // "Pre verification check"
inline constexpr int kLevelDiffers = 1115;     // "The input level differs too much"
inline constexpr int kCalibratorProblem = 1034;  // "CHECK CALIBRATOR"
inline constexpr int kBelow60 = 604;  // "The level of the current input-signal is below -60dB(FS)."
inline constexpr int kCrestLabel = 915;           // "Crestfactor (Pure sine yields 3.0)"
inline constexpr int kCalibratingM = 501;         // "CALIBRATING MEASUREMENT MIC"
inline constexpr int kVerifying = 1099;           // "Verification in progress"
inline constexpr int kCalibratingR = 502;         // "CALIBRATING REFERENCE MIC"
inline constexpr int kMaxNotReached = 559;        // "Maximum Level not reached"
inline constexpr int kCalculatedMaxOf = 560;      // "The calculated maximum level of %s dB"
inline constexpr int kBelowLimit = 558;           // "does not reach the upper level limit of %sdB."
inline constexpr int kCrestIs = 528;              // "The crest-factor yields: "
inline constexpr int kVerificationResult = 556;   // "Verification result"
inline constexpr int kVerificationDiffers = 557;  // "The verification yields a difference of "
inline constexpr int kFromCalibration = 555;      // "from the calibration obtained %s. ..."
inline constexpr int kHeadingM = 539;             // "MEASUREMENT-MIC"
inline constexpr int kHeadingR = 540;             // "REFERENCE-MIC"
inline constexpr int kMaxYields = 527;            // "The calculation of the maximum level yields "
inline constexpr int kIdealSine = 529;  // "The crest-factor of an ideal sine-wave yields 3.0 dB."
inline constexpr int kApplyWithNext = 530;     // "To apply the calibration data click NEXT."
inline constexpr int kThenReference = 531;     // "Then calibrate the reference-mic."
inline constexpr int kApplyWithApply = 532;    // "To apply the calibration data click APPLY."
inline constexpr int kRepeatWithRepeat = 533;  // "To repeat the calibration click REPEAT."
inline constexpr int kDiffersFromLog =
    1002;                                  // "The current calibration differs by %s dB from ... %s"
inline constexpr int kUnstable = 940;      // "SPL varies too much"
inline constexpr int kUnstableText = 935;  // "The input level changed by more than 1.5 dB ..."
inline constexpr int kVolumeChanged = 855;  // "Input Volume Changed"
inline constexpr int kVolumeChangedText = 856;
inline constexpr int kIpControl = 950;  // "Enable IP control of calibration"
// The step list.
inline constexpr int kStepSelectMode = 492;        // "Select Calibration Mode"
inline constexpr int kStepEnterData = 493;         // "Enter Data"
inline constexpr int kStepNominal = 494;           // "Enter the nominal Level"
inline constexpr int kStepApplyCalibrator = 1046;  // "Apply Calibrator"
inline constexpr int kStepMeasureReference = 495;  // "Measure Reference Level"
inline constexpr int kStepPrepare = 1047;          // "Prepare Measurement"
inline constexpr int kStepCheckMax = 1045;         // "Check max SPL"
inline constexpr int kStepCalibrateM = 496;        // "Calibrate Measurement Mic"
inline constexpr int kStepVerification = 1087;     // "Verification"
inline constexpr int kStepVerify = 497;            // "Verify Calibration"
inline constexpr int kStepInformation = 1109;      // "Information"
inline constexpr int kStepCalibrateR = 498;        // "Calibrate Reference Mic"
}  // namespace wizard

// The calibration log's list window, its printout and the remark editor.
namespace callog {
inline constexpr int kCaption = 1009;                 // "Calibration & Verification"
inline constexpr int kMarkCalibration = 1010;         // "C"
inline constexpr int kMarkCheck = 1011;               // "V"
inline constexpr int kMenuList = 1016;                // "List"
inline constexpr int kPrint = 698;                    // "Print"
inline constexpr int kClearList = 1017;               // "Clear list"
inline constexpr int kClose = 19;                     // "Close"
inline constexpr int kMenuFilter = 1096;              // "Filter"
inline constexpr int kFilterCalibrations = 430;       // "Calibration"
inline constexpr int kFilterChecks = 1087;            // "Verification"
inline constexpr int kFilterAll = 1097;               // "All entries"
inline constexpr int kDate = 774;                     // "Date"
inline constexpr int kTime = 681;                     // "Time"
inline constexpr int kReference = 1006;               // "Reference"
inline constexpr int kPrevious = 1007;                // "Previous"
inline constexpr int kDeviation = 1098;               // "Deviation"
inline constexpr int kCalibrator = 1019;              // "Calibrator"
inline constexpr int kRemark = 765;                   // "Remark"
inline constexpr int kPointInTime = 1018;             // "Time" ("Zeitpunkt")
inline constexpr int kOnStart = 1020;                 // "On Start"
inline constexpr int kOnEnd = 1021;                   // "On End"
inline constexpr int kKindCheck = 1087;               // "Verification"
inline constexpr int kKindCalibration = 736;          // "Calibration"
inline constexpr int kEdit = 1013;                    // "Edit"
inline constexpr int kClear = 1012;                   // "Clear"
inline constexpr int kCancel = 403;                   // "Cancel"
inline constexpr int kOk = 1054;                      // "Okay"
inline constexpr int kRemoveEntry = 1014;             // "Remove calibration created %s ?"
inline constexpr int kCheckListTitle = 1116;          // "Verification List"
inline constexpr int kCalibrationListTitle = 1117;    // "Calibration List"
inline constexpr int kPage = 771;                     // "Page: "
inline constexpr int kEditCheckCaption = 1031;        // "Edit remark for verification"
inline constexpr int kEditCalibrationCaption = 1107;  // "Edit remark for calibration"
// "Remark related to verification from %s, using calibrator "
inline constexpr int kEditCheckHeader = 1032;
// "Remark for calibration created %s, using calibrator "
inline constexpr int kEditCalibrationHeader = 1108;
}  // namespace callog

// The correction text editor and the main menu's items that open it.
namespace korredit {
inline constexpr int kImmissionCaption = 636;    // "Place of relevant immission"
inline constexpr int kMeasurementCaption = 638;  // "Location of measurement"
inline constexpr int kImmissionLine1 = 619;    // "Describe the location relevant for immission ..."
inline constexpr int kImmissionLine2 = 941;    // "(loudest location of the audience)"
inline constexpr int kImmissionLine3 = 942;    // empty
inline constexpr int kMeasurementLine1 = 627;  // "Describe the position of the measurement-mic"
inline constexpr int kMeasurementLine2 = 628;  // "used during the show."
inline constexpr int kMeasurementLine3 = 629;  // empty in English
inline constexpr int kFirstLineHint = 622;  // "Hint: The first line must contain at least six ..."
inline constexpr int kApply = 427;          // "Apply"
inline constexpr int kCancel = 403;         // "Cancel"
inline constexpr int kMenuItem = 1069;      // "Description place of immission"
}  // namespace korredit

// Restoring an interrupted measurement from its backup.
namespace restore {
inline constexpr int kTitle = 232;               // "Restore the report of a crashed Measurement"
inline constexpr int kMeasurementStarted = 723;  // "Measurement started"
inline constexpr int kRestoredAs = 811;          // "The measurement log has been restored ... %s"
inline constexpr int kCaption = 812;             // "Sonvera - Restore Log"
inline constexpr int kLastValidData = 815;       // "Last valid data: "
inline constexpr int kNoValidData = 816;         // "No valid data found"
inline constexpr int kSelectFolder = 817;        // "Please select a backup folder"
inline constexpr int kRestoredEvent = 866;       // "Restored"
inline constexpr int kOlderVersion = 867;        // "Created using an older version"
inline constexpr int kOk = 1054;                 // "Okay"
}  // namespace restore

// The measurement report: its text form, the printed pages and the
// single-values attachment.
namespace report {
inline constexpr int kSoftwareName = 101;          // "Sonvera 2023"
inline constexpr int kCheckAfter = 66;             // "Repeat Calibration after Measurement"
inline constexpr int kSingleValues = 293;          // "Single values"
inline constexpr int kGraphic = 294;               // "Graphic"
inline constexpr int kCalibrationHeading = 430;    // "Calibration"
inline constexpr int kEventName = 646;             // "Name of the event"
inline constexpr int kOrganizer = 647;             // "Organizer"
inline constexpr int kLocation = 648;              // "Location"
inline constexpr int kMeasuringCompany = 654;      // "Measuring company"
inline constexpr int kSignatory = 655;             // "Signatory of the report"
inline constexpr int kContact = 656;               // "Phone/ Mail"
inline constexpr int kPaOperators = 657;           // "Operator(s) of the PA-system"
inline constexpr int kLeqWhole = 716;              // "LEQ of the whole measurement"
inline constexpr int kNoValidData = 718;           // "no valid data"
inline constexpr int kEventHeading = 719;          // "Data of the event"
inline constexpr int kEventDate = 720;             // "Date of the event"
inline constexpr int kStartAndEnd = 721;           // "Start and end"
inline constexpr int kMeasurementHeading = 722;    // "Data of the measurement"
inline constexpr int kMeasurementStarted = 723;    // "Measurement started"
inline constexpr int kMeasurementEnded = 724;      // "Measurement ended"
inline constexpr int kImmissionLocation = 725;     // "Relevant location of immission"
inline constexpr int kMeasurementLocation = 726;   // "Location of measurement"
inline constexpr int kCorrectionCopiedFrom = 727;  // "Correction copied from: "
inline constexpr int kCorrectionHeading = 728;     // "Correction factors"
inline constexpr int kCorrectionSerial = 730;      // "The factors were determined by comparing ..."
inline constexpr int kCorrectionNone = 731;        // "No correction factors had been used. ..."
inline constexpr int kCorrectionTwoMics = 732;     // "... on %s at %s using two microphones ..."
inline constexpr int kCalibratorUsed = 733;        // "A calibrator had been used for calibration."
inline constexpr int kCalibrationCompared = 734;   // "Calibration had been done using ..."
inline constexpr int kCalibrationDevice = 735;     // "Details of the calibration device"
inline constexpr int kCalibration = 736;           // "Calibration"
inline constexpr int kNotDone = 739;               // "Not done"
inline constexpr int kPeakLimiting = 741;          // "Peak - Limiting"
inline constexpr int kSoftwareUsed = 742;          // "Software used"
inline constexpr int kAudioDevice = 743;           // "Audio device used"
inline constexpr int kMaxBeforeClipping = 744;     // "Max peak level before clipping"
inline constexpr int kInformation = 745;           // "Information"
inline constexpr int kSummary = 746;               // "Summary of results"
inline constexpr int kBenchmarkOf = 747;           // "Benchmark (%s Rating level)"
inline constexpr int kPaCrew = 749;                // "Crew PA / FoH"
inline constexpr int kPaSystem = 750;              // "PA system & position"
inline constexpr int kBenchmark = 753;             // "Benchmark"
inline constexpr int kPeakMeasured = 757;          // "Peak measured:"
inline constexpr int kCorrectionKc = 758;          // "Correction factor KC (used for peak)"
inline constexpr int kCorrectionKa = 759;          // "Correction factor KA (used for Leq)"
inline constexpr int kRegulation = 760;            // "Base / foundation / Regulation"
inline constexpr int kDuration = 761;              // "Duration [hh:mm:ss]"
inline constexpr int kStart = 762;                 // "Start [hh:mm:ss]"
inline constexpr int kEnd = 763;                   // "End [hh:mm:ss]"
inline constexpr int kClipping = 764;              // "Clipping"
inline constexpr int kRemark = 765;                // "Remark"
inline constexpr int kIntervalFootnote = 766;      // "* The data-size of the interval deviates ..."
inline constexpr int kPlaceDateSignature = 767;    // "Place, date, signature"
inline constexpr int kDate = 774;                  // "Date"
inline constexpr int kNoCorrectionShort = 775;     // "No correction factors had been used."
inline constexpr int kAtImmissionLocation = 776;   // "The measurement had been taken at the ..."
inline constexpr int kTwoMicsLine1 = 777;          // "The factors had been determined using ..."
inline constexpr int kTwoMicsLine2 = 778;          // "on %s at %s. The calibration of the mic ..."
inline constexpr int kTwoMicsLine3 = 779;          // "relevant location of immission had taken ..."
inline constexpr int kMaxOfMeasurement = 781;      // "Max %s of the measurement"
inline constexpr int kMaximumValue = 822;          // "Maximum value"
inline constexpr int kInformativeReadings = 831;   // "Informative readings"
inline constexpr int kUsedCorrections = 832;       // "Correction factors"
inline constexpr int kTimeEnd = 835;               // "Time (End)"
inline constexpr int kEndOfList = 836;             // "*** END OF LIST ***"
inline constexpr int kMaxValuesNote = 848;         // "Note: The values are the maximum values ..."
inline constexpr int kSpecialEvents = 861;         // "Special Events"
inline constexpr int kPageCount = 912;             // "This document contains %d pages"
inline constexpr int kAttachment = 913;            // "Attachement"
inline constexpr int kAttachments = 914;           // "Attachements"
inline constexpr int kCheckDevice = 1019;          // "Calibrator"
inline constexpr int kTimestamp = 1067;            // "Timestamp"
inline constexpr int kPrecision = 1076;            // "Precision"
inline constexpr int kDeviation = 1079;            // "Deviation %s dB"
inline constexpr int kCheckBefore = 1080;          // "Verification before the measurement"
inline constexpr int kVerification = 1087;         // "Verification"
inline constexpr int kLastVerification = 1094;     // "Last verification"
inline constexpr int kDifference = 1105;           // "Difference"
inline constexpr int kCalibrationDataUsed = 1106;  // "Calibration data used"
inline constexpr int kBeforeMeasurement = 1111;    // "Before the measurement"
inline constexpr int kAfterMeasurement = 1112;     // "After the measurement"
// The printed pages' header and the print job.
inline constexpr int kTitle = 768;             // "Measurement Log"
inline constexpr int kSubtitle = 770;          // "for SPL logging according to DIN"
inline constexpr int kPage = 771;              // "Page: "
inline constexpr int kFile = 772;              // "File: "
inline constexpr int kPrintJobTitle = 952;     // "Sonvera report"
inline constexpr int kPrinterBusy = 953;       // "The printer %s is still printing."
inline constexpr int kPrinterBusyTitle = 954;  // "Printer still working"
}  // namespace report

// The report window and its print settings dialog.
namespace reportwin {
inline constexpr int kFileFilter = 39;          // "Sonvera Report|*.svm"
inline constexpr int kSelectReport = 204;       // "Select report"
inline constexpr int kCaption = 228;            // "Report"
inline constexpr int kGerman = 262;             // "German"
inline constexpr int kEnglish = 263;            // "English"
inline constexpr int kFileNotFound = 286;       // "File not found:"
inline constexpr int kFileMenu = 287;           // "File"
inline constexpr int kExportCsv = 288;          // "Export to csv or text"
inline constexpr int kClose = 289;              // "Close"
inline constexpr int kPrint = 290;              // "Print"
inline constexpr int kDisplayMenu = 291;        // "Display"
inline constexpr int kSingleValues = 293;       // "Single values"
inline constexpr int kGraphic = 294;            // "Graphic"
inline constexpr int kValues = 297;             // "Values"
inline constexpr int kNextHour = 318;           // "Start of next hour"
inline constexpr int kThisHour = 319;           // "Start of this hour"
inline constexpr int kHourLater = 320;          // "One hour later"
inline constexpr int kHourEarlier = 321;        // "One hour earlier"
inline constexpr int kNextMarked = 322;         // "Next marked entry"
inline constexpr int kPreviousMarked = 323;     // "Previous marked entry"
inline constexpr int kCancel = 403;             // "Cancel"
inline constexpr int kTime = 681;               // "Time"
inline constexpr int kClipping = 682;           // "Clipping"
inline constexpr int kLookForTime = 683;        // "Look for timestamp"
inline constexpr int kPrintButton = 698;        // "Print"
inline constexpr int kPrintSettings = 699;      // "Print Settings"
inline constexpr int kMeasurement = 700;        // "Measurement"
inline constexpr int kReportGroup = 701;        // "Report"
inline constexpr int kSingleValuesGroup = 702;  // "Single Values"
inline constexpr int kGraphGroup = 703;         // "Graph"
inline constexpr int kPrintReport = 704;        // "Print report"
inline constexpr int kShowLeq120 = 705;         // "Show Leq120 in the Report"
inline constexpr int kPrintSingleValues = 706;  // "Print single values"
inline constexpr int kMarkOverruns = 707;       // "Mark overruns"
inline constexpr int kPrintGraph = 708;         // "Print graph"
inline constexpr int kPrintColoured = 709;      // "Print coloured"
inline constexpr int kLeqWhole = 716;           // "LEQ of the whole measurement"
inline constexpr int kMinutes = 717;            // "minutes"
inline constexpr int kPrintLanguage = 780;      // "Language used to print the measurement log"
inline constexpr int kSameChannel = 1186;       // "Please choose two different input channels ..."
inline constexpr int kOkay = 1054;              // "Okay"
}  // namespace reportwin

// The export of the stored values as delimited text, and its settings dialog.
namespace csvexport {
inline constexpr int kTime = 681;            // "Time"
inline constexpr int kCaption = 685;         // "Settings CSV Export"
inline constexpr int kSeparatorLabel = 686;  // "Value Separator"
inline constexpr int kDecimalLabel = 688;    // "Decimalseparator"
inline constexpr int kHeaderRow = 689;       // "First row contains labels"
inline constexpr int kValuesLabel = 690;     // "Select values for export"
inline constexpr int kTargetLabel = 691;     // "Target file"
inline constexpr int kDot = 692;             // "Dot (.)"
inline constexpr int kComma = 693;           // "Comma (,)"
inline constexpr int kChooseFile = 694;      // "Set file name for export"
inline constexpr int kSemicolon = 695;       // "Semicolon (;)"
inline constexpr int kTab = 696;             // "Tabulator"
inline constexpr int kSpace = 697;           // "Space"
inline constexpr int kExportTitle = 288;     // "Export to csv or text"
inline constexpr int kFileExists = 782;      // "The file %s still exists. ... overwrite?"
inline constexpr int kReplace = 1123;        // "Replace"
inline constexpr int kCancel = 403;          // "Cancel"
inline constexpr int kDate = 774;            // "Date"
inline constexpr int kClipping = 764;        // "Clipping"
}  // namespace csvexport

// The end-of-measurement window.
namespace endcheck {
inline constexpr int kCaption = 948;          // "End of Measurement"
inline constexpr int kPassword = 995;         // "Password (leave blank for no encrytion)"
inline constexpr int kPasswordForced = 1005;  // "Password (at least 5 characters long)"
inline constexpr int kRepeat = 1033;          // "Repeat password"
inline constexpr int kShowPassword = 996;     // "Show password"
inline constexpr int kSkip = 947;             // "I want to skip calibration after measurement"
inline constexpr int kHints = 945;            // "Edit Hints"
inline constexpr int kVerification = 1087;    // "Verification"
inline constexpr int kDone = 944;             // "Done"
inline constexpr int kCheckRequired = 65;     // "... repeat the calibration process after ..."
inline constexpr int kCheckAfter = 129;       // "Calibration after Measurement"
inline constexpr int kDeviation = 951;        // "The verification yield a deviation of %s dB"
inline constexpr int kSkipQuestion = 162;    // "This is the only possibiltiy ... Are you sure ...?"
inline constexpr int kEndMeasurement = 227;  // "End Measurement"
inline constexpr int kOneCharacter = 1140;   // "A password needs at least 2 characters. ..."
inline constexpr int kMismatch = 1141;       // "The two passwords differ."
inline constexpr int kWillEncrypt = 1142;    // "... will be saved encrypted with this password."
inline constexpr int kWillBePlain = 1143;    // "... will be saved without a password."
inline constexpr int kSaved = 1144;          // "The measurement is saved:"
}  // namespace endcheck

// The report data window and the notes editor.
namespace reportdata {
inline constexpr int kCaption = 668;        // "Enter the Data for the Report"
inline constexpr int kEventPage = 645;      // "Event"
inline constexpr int kPaPage = 653;         // "PA System and Operator"
inline constexpr int kImportPage = 660;     // "Import from File"
inline constexpr int kEventName = 646;      // "Name of the event"
inline constexpr int kOrganizer = 647;      // "Organizer"
inline constexpr int kVenue = 648;          // "Location"
inline constexpr int kStreet = 649;         // "Street"
inline constexpr int kPostcodeTown = 650;   // "Postal-code / City"
inline constexpr int kPeriod = 651;         // "Start and end of the event"
inline constexpr int kNotes = 652;          // "Description of the event (shedule)"
inline constexpr int kCompany = 654;        // "Measuring company"
inline constexpr int kSignatory = 655;      // "Signatory of the report"
inline constexpr int kContact = 656;        // "Phone/ Mail"
inline constexpr int kCrew = 657;           // "Operator(s) of the PA-system"
inline constexpr int kPaText = 658;         // "Description of the PA-system used ..."
inline constexpr int kBoldRequired = 659;   // "Bold: Required fields according to DIN15905-5"
inline constexpr int kStartImport = 661;    // "Start Import"
inline constexpr int kImportChoice = 662;   // "Select Data to Import"
inline constexpr int kChoicePa = 663;       // "PA-system and operator"
inline constexpr int kChoiceEvent = 664;    // "Event data"
inline constexpr int kChoiceAll = 665;      // "All data"
inline constexpr int kStart = 666;          // "Start: "
inline constexpr int kSelectFile = 667;     // "Please select a file"
inline constexpr int kProtected = 1000;     // "This file is password protected"
inline constexpr int kUnreadable = 1145;    // "This file cannot be read (damaged or ...)"
inline constexpr int kNotesCaption = 670;   // "Enter Hints for the Report"
inline constexpr int kNotesOpen = 69;       // "The editor for the hints is still open."
inline constexpr int kSaveChanges = 70;     // "Would you like to save the changes?"
inline constexpr int kNotesOpenTitle = 71;  // "Hint Edit Window Still Open"
inline constexpr int kSave = 843;           // "Save"
}  // namespace reportdata

// The correction procedure.
namespace korr {
inline constexpr int kCaption = 790;  // "Determine the Correction Factors"
// The status line after new corrections.
inline constexpr int kStatusLeq = 116;   // "Correction Data LEQ: "
inline constexpr int kStatusPeak = 115;  // "Correction Data Peak: "
// Methods.
inline constexpr int kMethodSerial = 614;   // "Serial measurment using one mic"
inline constexpr int kMethodNone = 617;     // "Do not use correction values"
inline constexpr int kMethodTwoMics = 818;  // "Parallel measurement using two microphones"
inline constexpr int kMethodImport = 616;   // "Import the values from an other report-file"
inline constexpr int kMethodDirect = 615;   // "Enter values directly (no measurement)"
// Step list.
inline constexpr int kStepMethod = 635;       // "Select Determination Methode"
inline constexpr int kStepInfo = 641;         // "Info about the measurement "
inline constexpr int kStepConfigure = 880;    // "Configure"
inline constexpr int kStepImmission = 636;    // "Place of relevant immission"
inline constexpr int kStepPrepare = 1047;     // "Prepare Measurement"
inline constexpr int kStepAdjust = 1048;      // "Adjust Audio Source"
inline constexpr int kStepFirstImmi = 637;    // "First measurement location of immision"
inline constexpr int kStepStatus = 1050;      // "Information"
inline constexpr int kStepPosition = 638;     // "Location of measurement"
inline constexpr int kStepPreparePos = 1049;  // "Prepare Measurement"
inline constexpr int kStepMeasurePos = 630;   // "Measurement at the final Position ..."
inline constexpr int kStepCalculation = 640;  // "Calculation and values"
inline constexpr int kStepCompare = 643;      // "Measurement using two mics"
inline constexpr int kStepFile = 644;         // "Select the file"
inline constexpr int kStepVerify = 642;       // "Verify results"
// Buttons.
inline constexpr int kNext = 562;          // "Next"
inline constexpr int kBack = 1104;         // "Back"
inline constexpr int kCancel = 403;        // "Cancel"
inline constexpr int kRepeat = 938;        // "Repeat"
inline constexpr int kAddLocation = 1062;  // "Add location"
inline constexpr int kClear = 1012;        // "Clear"
inline constexpr int kApply = 939;         // "Apply"
inline constexpr int kProgramName = 207;   // "Sonvera"
// Configuration page.
inline constexpr int kDurationHeading = 872;  // "Duration of averaging"
inline constexpr int kDuration15 = 873;       // "Short (15sec)"; 874..877 follow
inline constexpr int kMusicNote = 1064;       // "Monitor SPL during long correction measurements"
inline constexpr int kEnableIp = 955;         // "Enable IP control"
inline constexpr int kUsePink = 610;          // "Use the Sonvera's internal pink-noise source"
inline constexpr int kDuration = 960;         // "Duration "
// Description pages.
inline constexpr int kImmiHeading = 619;  // "Describe the location relevant for immission ..."
inline constexpr int kImmiSerial1 = 941;
inline constexpr int kImmiSerial2 = 942;
inline constexpr int kImmiDual1 = 620;
inline constexpr int kImmiDual2 = 621;
inline constexpr int kPosHeading = 627;  // "Describe the position of the measurement-mic"
inline constexpr int kPosLine1 = 628;
inline constexpr int kPosLine2 = 629;
inline constexpr int kDirectA1 = 1132;  // 1133 .. 1137 follow for A, C, Z
inline constexpr int kShortText = 622;  // "Hint: The first line must contain at least six ..."
// Measuring pages.
inline constexpr int kImmiHeader = 582;  // "Measurement at the position with the highest SPL"
inline constexpr int kDualHeader = 583;  // "Measurement using two microphones"
inline constexpr int kDualLine1 = 586;
inline constexpr int kDualLine2 = 587;
inline constexpr int kPosPage1 = 631;        // 632 .. 634 follow
inline constexpr int kStartWithNoise = 584;  // "To start the measurement click NEXT."
inline constexpr int kStartNoNoise = 585;    // "AFTER starting the pink-noise click on NEXT."
inline constexpr int kLevelHint = 588;     // "When the level is correctly set, then click on NEXT."
inline constexpr int kPreparation = 1103;  // "Preparation"
inline constexpr int kInProgress1 = 606;   // "MEASUREMENT IN PROGRESS! ANY CHANGE OR INTERFERENCE"
inline constexpr int kInProgress2 = 607;   // "WILL VOID THE MEASUREMENT!"
inline constexpr int kRemaining = 878;     // "%s Remaining"
inline constexpr int kCompleted = 879;     // "Completed"
inline constexpr int kClickNext = 787;     // "Click on NEXT to continue."
inline constexpr int kKeepVolume = 1053;   // "Do not change any volume setting"
inline constexpr int kStopNoise = 788;     // "It's fine to stop the pink noise now"
inline constexpr int kMayInterrupt = 611;  // "You might interrupt the pink noise now, but"
inline constexpr int kDoNotChange = 612;   // "DO NOT CHANGE any volume settings ..."
inline constexpr int kNoValidData = 789;   // "No valid audio data"
inline constexpr int kDualInfo1 = 597;     // 598 .. 603 follow
// Value page.
inline constexpr int kUseDot = 509;    // "Please use a dot as decimal-separator."
inline constexpr int kUseComma = 510;  // "Please use a comma as decimal-separator."
// Reuse question.
inline constexpr int kReuseOne = 1095;   // "Use previous immission measurement?"
inline constexpr int kReuseMany = 1065;  // "Reuse previous immission measurements?"
inline constexpr int kSameAudio = 1066;  // "Make sure to use the same audio settings"
// Location list.
inline constexpr int kListHeading = 1060;     // "Location of highest SPL"
inline constexpr int kLabelA = 1071;          // "RIA"
inline constexpr int kLabelC = 1072;          // "RIC"
inline constexpr int kLabelZ = 1073;          // "RIZ"
inline constexpr int kListCount = 1070;       // "The list contains %s measurements"
inline constexpr int kRemoveQuestion = 1068;  // "Sure to delete the measurement %s ?"
// Results and warnings.
inline constexpr int kValueA = 580;        // "Correction value A weighting "
inline constexpr int kValueC = 581;        // "Correction value C weighting "
inline constexpr int kValueZ = 922;        // "Correction Value Flat"
inline constexpr int kPositiveMany = 959;  // "Correction Factors are Positive!"
inline constexpr int kPositiveOne = 786;   // "Correction Factor is Positive!"
inline constexpr int kPositiveText = 785;  // "\r\n\r\nThe use of positive correction-factors ..."
inline constexpr int kLowHeader = 933;     // "Input Level Low"
inline constexpr int kLowText = 958;       // "Check your measurement setup and the audio chain"
inline constexpr int kVariesHeader = 940;  // "SPL varies too much"
inline constexpr int kVariesText = 934;    // "The input level changed by more than %s dB ..."
inline constexpr int kVolumeHeader = 855;  // "Input Volume Changed"
inline constexpr int kVolumeText = 860;    // "The level of the pinknoise has changed. ..."
// File page.
inline constexpr int kProtected = 1000;     // "This file is password protected"
inline constexpr int kUnreadable = 593;     // "Unabel to access the file: "
inline constexpr int kFileTime = 590;       // "Time of Measurment: "
inline constexpr int kFileImmission = 591;  // "Location of immision: "
inline constexpr int kFilePosition = 592;   // "Location of measurement: "
inline constexpr int kSelectFile = 589;     // "Please select a file."
}  // namespace korr

// The measurement options: the preset list and the user-defined preset's editor.
namespace options {
inline constexpr int kCaption = 356;           // "Select Measurement Parameters and Limits"
inline constexpr int kTabPresets = 827;        // "Choose Measurement Parameters"
inline constexpr int kTabEditor = 828;         // "Edit User-Defined Settings"
inline constexpr int kSelectPreset = 1051;     // "Select Preset"
inline constexpr int kWarnPeak = 351;          // "Warning Peak (dB)"
inline constexpr int kMaxPeak = 352;           // "Maximum Peak (dB)"
inline constexpr int kWarnLeq = 353;           // "Warning LEQ (dB)"
inline constexpr int kMaxLeq = 354;            // "Maximum LEQ (dB)"
inline constexpr int kDecimals = 355;          // "Decimal places"
inline constexpr int kNoDecimals = 357;        // "No decimal places"
inline constexpr int kOneDecimal = 358;        // "One decimal place"
inline constexpr int kTwoDecimals = 359;       // "Two decimal places"
inline constexpr int kCheckCalTime = 385;      // "Check Calibration Timestamp"
inline constexpr int kCheckHeadroom = 386;     // "Check Headroom"
inline constexpr int kCalAfter = 387;          // "Calibration after Measurement"
inline constexpr int kChecks = 388;            // "Checks"
inline constexpr int kPeakSetup = 389;         // "Setup Peak - Measurement"
inline constexpr int kWeighting = 390;         // "Weighting Filter"
inline constexpr int kWeightingA = 391;        // "Weighting dB(A)"
inline constexpr int kWeightingC = 392;        // "Weighting dB(C)"
inline constexpr int kWeightingZ = 393;        // "No Weighting (Z)"
inline constexpr int kAveraging = 394;         // "Averaging"
inline constexpr int kAvgPeak = 395;           // "Peak   (42us/1.5s)"
inline constexpr int kAvgImpulse = 396;        // "Impulse (35ms/1.5s)"
inline constexpr int kAvgFast = 397;           // "Fast   (125ms)"
inline constexpr int kAvgSlow = 398;           // "Slow   (1 s)"
inline constexpr int kLeqSetup = 399;          // "Setup Leq Measurement"
inline constexpr int kShortAveraging = 400;    // "Averaging short term Leq"
inline constexpr int kLeqAveraging = 401;      // "Averaging and Mode Leq"
inline constexpr int kLimits = 402;            // "Limits"
inline constexpr int kShort2s = 375;           // "2 Seconds" ... 382 "5 Minutes"
inline constexpr int kLeqFixed1Min = 272;      // "1 Minute, Fixed" ... 278 "120 Minutes, Fixed"
inline constexpr int kLeqMoving1Min = 279;     // "1 Minute, Moving" ... 285
inline constexpr int kLeqWhole = 716;          // "LEQ of the whole measurement"
inline constexpr int kEndDirect = 949;         // "End Measurement directly"
inline constexpr int kMonitored = 1052;        // "Limits to be monitored"
inline constexpr int kLeqShortTerm = 410;      // "Leq Short Term"
inline constexpr int kLimit = 820;             // "Limit"
inline constexpr int kLimitsHeading = 821;     // "Limits"
inline constexpr int kForInformation = 824;    // "For Information only"
inline constexpr int kVerify = 825;            // "Verify the applicability of ..."
inline constexpr int kInformation = 829;       // "Information"
inline constexpr int kUserPresetFilter = 840;  // "Sonvera User Preset|*.sup"
inline constexpr int kFile = 841;              // "File"
inline constexpr int kLoad = 842;              // "Load"
inline constexpr int kSave = 843;              // "Save"
inline constexpr int kSuppliedFilter = 844;    // "Sonvera Default|*.svl"
inline constexpr int kLoadTitle = 845;         // "Load Preset"
inline constexpr int kSaveTitle = 847;         // "Save Preset"
inline constexpr int kApply = 427;             // "Apply"
inline constexpr int kCancel = 403;            // "Cancel"
}  // namespace options

// The web server's information lines and its failure message.
namespace web {
inline constexpr int kMyAddress = 361;           // "My IP - Address:"
inline constexpr int kMyAddresses = 362;         // "My IP - Addresses:"
inline constexpr int kServerDisabled = 363;      // "WEB - SERVER DISABLED ..."
inline constexpr int kClientsConnected = 364;    // "Clients currently connected: "
inline constexpr int kStartFailed = 838;         // "Failed to start the web-server on port %s ..."
inline constexpr int kStartFailedCaption = 839;  // "Failed to Start Web - Server"
inline constexpr int kRemoteCode = 1146;         // "Remote control code: "
}  // namespace web
// The Art-Net scene editor and the network time.
namespace artnet {
inline constexpr int kNormalRange = 899;       // "Normal Range"
inline constexpr int kWarning = 900;           // "Warning"
inline constexpr int kExceeding = 901;         // "Exeeding"
inline constexpr int kConfigureDmx = 905;      // "Configure DMX"
inline constexpr int kResetAllChannels = 920;  // "Reset all Channels to 0%"
inline constexpr int kChannel = 921;           // "Channel %d"
inline constexpr int kSyncTime = 1102;         // "Sync Time"
}  // namespace artnet

// The audio configuration (Settings -> "Audio Device Setup").
namespace iosel {
inline constexpr int kTitle = 211;                 // "Audio Device Setup"
inline constexpr int kAudioSetupButton = 20;       // "Audio Setup" (the not-responding question)
inline constexpr int kMode = 1147;                 // "Audio Mode"
inline constexpr int kModeWave = 1148;             // "ALSA devices"
inline constexpr int kModeAsio = 1149;             // "JACK server"
inline constexpr int kModeSession = 1150;          // "Sound server (PulseAudio, PipeWire)"
inline constexpr int kWaveGroup = 1151;            // "ALSA Device Settings"
inline constexpr int kAsioGroup = 1152;            // "JACK Audio Setup"
inline constexpr int kSessionGroup = 1153;         // "Sound Server Settings"
inline constexpr int kInput = 1154;                // "Input"
inline constexpr int kAssignment = 1155;           // "Input Assignment"
inline constexpr int kOutput = 1156;               // "Output (pink noise for setup)"
inline constexpr int kHighRes = 1157;              // "Use high resolution sampling (32Bit)"
inline constexpr int kServer = 1158;               // "Server"
inline constexpr int kMainMicInput = 1159;         // "Main Mic Input (Measurement during Event)"
inline constexpr int kMeasurementMicInput = 1160;  // "Input Measurement Mic"
inline constexpr int kSecondMicInput = 1161;       // "Second Mic Input (Measurement of Correction)"
inline constexpr int kAsioNote = 1162;             // only running servers, ports as they are now
inline constexpr int kRescan = 1163;               // "Rescan devices"
inline constexpr int kBufferSizeLimit = 1164;      // "Buffer Size Limit"
inline constexpr int kCallbackModeOne = 1165;      // "Callback Mode 1"
inline constexpr int kReportAnyReset = 1166;       // "Report any JACK Reset"
inline constexpr int kNotConnected = 1167;         // "Device not connected"
inline constexpr int kNoPinkNoise = 1168;          // "No internal pink noise"
inline constexpr int kMeasurementLeft = 1169;      // "Left: Measurement (M), Right: Reference (R)"
inline constexpr int kReferenceLeft = 1170;        // "Left: Reference (R), Right: Measurement (M)"
inline constexpr int kLeftChannel = 1171;          // "Left input channel"
inline constexpr int kRightChannel = 1172;         // "Right input channel"
inline constexpr int kResolution = 1173;           // "Resolution"
inline constexpr int kBitsPerSample = 1174;        // "Bits per sample"
inline constexpr int kSampleRate = 1175;           // "Samplerate"
inline constexpr int kSamplesPerSecond = 1176;     // "samples/s"
inline constexpr int kMono = 1177;                 // "mono"
inline constexpr int kExclusive = 1178;            // "exclusive"
inline constexpr int kNotAvailable = 1179;     // "The audio device chosen before is not available:"
inline constexpr int kOtherSelected = 1180;    // "Another one is selected instead; ..."
inline constexpr int kNoJackServer = 1181;     // "No JACK server is running"
inline constexpr int kChannel = 1182;          // "Channel"
inline constexpr int kAsioUnavailable = 1183;  // "Unable to access the selected JACK server."
inline constexpr int kResetToWave = 1184;  // "Reset to the default audio setting (ALSA devices)."
inline constexpr int kDetailsHint = 1185;  // "Press and hold for 3 seconds: ..."
inline constexpr int kSameChannel = 1186;  // "Please choose two different input channels ..."
inline constexpr int kOkay = 1054;         // "Okay"
inline constexpr int kCancel = 403;        // "Cancel"
}  // namespace iosel

}  // namespace sonvera::textid
