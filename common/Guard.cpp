/*
 * Runs the handler through failureOf, which catches AppError and std::exception, and shows any
 * caught failure text in an application-titled error box.
 */
#include "common/Guard.h"

#include "common/AppError.h"
#include "common/AppInfo.h"
#include "common/MessageBoxes.h"

bool guarded(QWidget *parent, const std::function<void()> &handler) {
    const auto failure = failureOf(handler);
    if (failure)
        MessageBoxes::showTitled(parent, MessageBoxes::Kind::Error, AppInfo::title(), *failure);
    // True only when failureOf caught nothing and no box was shown.
    return !failure;
}
