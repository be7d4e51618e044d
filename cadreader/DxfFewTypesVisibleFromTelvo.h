/* The C interface of the Plangate library: the option types that Telvo's CAD import dialog fills
   and the library reads, the table of callbacks through which the library reports back, and the
   one exported function. Plain C, so that any caller can load the library by dlopen. Texts are
   UTF-8 and belong to the caller; the library copies what it keeps. */
#ifndef TELVO_CADREADER_DXFFEWTYPESVISIBLEFROMTELVO_H
#define TELVO_CADREADER_DXFFEWTYPESVISIBLEFROMTELVO_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#define PLANGATE_STATIC_ASSERT(Cond, Text) static_assert(Cond, Text)
#else
#define PLANGATE_STATIC_ASSERT(Cond, Text) _Static_assert(Cond, Text)
#endif

typedef struct TDxfPt3D {
  double x, y, z;
} TDxfPt3D;

/* The clipping box, in metres. */
typedef struct TDxfBOX3D {
  TDxfPt3D min, max;
} TDxfBOX3D;

/* Where the finished model's origin is put. */
typedef uint8_t TdxfCenterOrigo;
enum {
  dxfOrigoNone = 0,
  dxfOrigoCornerY0IfOutOfRange = 1,
  dxfOrigoCornerY0 = 2,
  dxfOrigoCenterZ0 = 3,
  dxflowerCorner = 4
};

/* In which order the drawing's axes become the room's x, y and z. */
typedef uint8_t TCoordSys;
enum { csXYZ = 0, csXZY = 1, csYXZ = 2, csYZX = 3, csZXY = 4, csZYX = 5 };

PLANGATE_STATIC_ASSERT(sizeof(TDxfPt3D) == 24, "TDxfPt3D is three doubles");
PLANGATE_STATIC_ASSERT(sizeof(TDxfBOX3D) == 48, "TDxfBOX3D is two points");
PLANGATE_STATIC_ASSERT(sizeof(TdxfCenterOrigo) == 1, "TdxfCenterOrigo is one byte");
PLANGATE_STATIC_ASSERT(sizeof(TCoordSys) == 1, "TCoordSys is one byte");

/* The answers of the question hook: the modal results of the pressed button. */
enum { plangateAnswerOk = 1, plangateAnswerCancel = 2, plangateAnswerYes = 6, plangateAnswerNo = 7 };
/* The buttons offered, as bits. */
enum { plangateButtonYes = 1, plangateButtonNo = 2, plangateButtonOk = 4, plangateButtonCancel = 8 };
/* The kind of a message. */
enum {
  plangateMsgWarning = 0,
  plangateMsgError = 1,
  plangateMsgInformation = 2,
  plangateMsgConfirmation = 3
};

/* What the caller receives during the call. Every member may be null. */
typedef struct TPlangateCallbacks {
  void* UserData;
  /* A status text (valid only during the call) with a progress of 0..100. After it the library
     processes the thread's pending events, so the caller's Cancel button is served. */
  void (*StatusString)(void* UserData, int32_t Progress, const char* Text);
  /* The user picked unit UnitIndex (0 metres .. 10 miles) in a units dialog. */
  void (*UnitPicked)(void* UserData, int32_t UnitIndex);
  /* Once at the end of every call: after success, failure and cancellation alike. */
  void (*Finished)(void* UserData);
  /* Shows a message and returns the pressed button (plangateAnswer...). Null: the library's own
     dialog. */
  int32_t (*Question)(void* UserData, const char* Text, int32_t MsgType, uint32_t Buttons);
  /* Starts a program (the geometry editor at a faulty line) with Argc arguments, Argv[0] the
     program. Null: the library starts it itself. */
  void (*StartProgram)(void* UserData, const char* const* Argv, int32_t Argc);
  /* The units dialog: Case 4 when the drawing has no usable unit, 7 to 10 when the model has not
     the size of a room; PresetIndex is the unit shown first. Returns the picked unit 0..10, -1
     when the dialog was closed without OK, plangateUnitsKeep to keep the factor in force (size
     questions only) or plangateUnitsUnanswerable to end the import. Null: the library's own
     dialog. */
  int32_t (*AskForUnits)(void* UserData, const char* Text, int32_t Case, int32_t PresetIndex);
  /* The model-size warning (Case 8 to 10): 1 on OK, -1 otherwise. Null: the library's own
     dialog. */
  int32_t (*WarnGeometryDimensions)(void* UserData, const char* Text, int32_t Case);
} TPlangateCallbacks;

/* Answers of AskForUnits besides a unit index. */
enum { plangateUnitsUnanswerable = -2, plangateUnitsKeep = -3 };

/* Reads ADXFFileName (its extension chooses the reader) and writes the room geometry file
   ASurFileName. The only results are that file and *AIsCanceled, which the library sets when it
   wrote nothing. */
#if defined(__GNUC__)
__attribute__((visibility("default")))
#endif
void PlangateInvokeDxfReader(
    const char* ADXFFileName, const char* ASurFileName, double AScaleFactor,
    double AnAcceptableWarp, double AnAcceptablePointMargin, uint8_t AEnforceInputUnits,
    uint8_t ADoFlatPolyLine, int32_t ANCircle, uint8_t AnAddSurfaces, uint8_t AExcludeFrozenLayers,
    uint8_t ADontAllowSubtractivePolyFace, uint8_t AnUpperCaseLayerNames,
    uint8_t ARemoveUnusedPoints, TdxfCenterOrigo AdxfCenterOrigo, TCoordSys ACoordSys,
    uint8_t AInvertXAxisCheckBox, uint8_t AInvertYAxisCheckBox, uint8_t AInvertZAxisCheckBox,
    uint8_t ABoxClipping, TDxfBOX3D AMinMaxBox, uint8_t ADebugFlag, uint8_t* AIsCanceled,
    const TPlangateCallbacks* AnOwner);

/* The type of the export, for dlsym. */
typedef void (*TPlangateInvokeDxfReader)(
    const char*, const char*, double, double, double, uint8_t, uint8_t, int32_t, uint8_t, uint8_t,
    uint8_t, uint8_t, uint8_t, TdxfCenterOrigo, TCoordSys, uint8_t, uint8_t, uint8_t, uint8_t,
    TDxfBOX3D, uint8_t, uint8_t*, const TPlangateCallbacks*);

#ifdef __cplusplus
}
#endif

#endif
