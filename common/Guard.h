#pragma once

#include <functional>

class QWidget;

// Runs one event handler of a window; a failure it raises is shown in one
// error box titled with the application title, and the program goes on.
// Returns false when the handler failed. The parts below the windows report
// their failures instead (common/AppError.h, failureOf).
bool guarded(QWidget *parent, const std::function<void()> &handler);
