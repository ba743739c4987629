/*
 * Moves a layout-page control with the mouse: press stores the grab point in the shared DragState,
 * each move shifts the place by the mouse's offset from that point, and release ends the drag and
 * gives the place to record.
 */
#include "editor/LayoutDrag.h"

namespace LayoutDrag {

void press(DragState &state, QPoint mouse) {
    state.Dragging = true;
    state.GrabX = mouse.x();
    state.GrabY = mouse.y();
}

Step move(DragState &state, const DragBounds &bounds, QPoint place, QPoint mouse) {
    Step step{place, false};
    if (!state.Dragging)
        return step;
    if (bounds.allows(place)) {
        // With the grab at (20, 5) and the mouse at (26, 5), a place of (100, 100) becomes (106,
        // 100).
        step.place = place + QPoint(mouse.x() - state.GrabX, mouse.y() - state.GrabY);
        return step;
    }
    // Each test looks at the values as the tests before it left them.
    auto end = [&] {
        state.Dragging = false;
        step.ended = true;
    };
    // With the icon bounds, a place of (8, 470) becomes (15, 470), and the later y test then makes
    // it (15, 455).
    if (step.place.x() <= DragBounds::kLow) {
        step.place.setX(DragBounds::kLowClamp);
        end();
    }
    if (step.place.x() >= bounds.leftLimit) {
        step.place.setX(bounds.leftClamp);
        end();
    }
    if (step.place.y() <= DragBounds::kLow) {
        step.place.setY(DragBounds::kLowClamp);
        end();
    }
    if (step.place.y() >= bounds.topLimit) {
        step.place.setY(bounds.topClamp);
        end();
    }
    return step;
}

bool release(DragState &state, QPoint place, QPoint mouse, QPoint *recorded) {
    if (!state.Dragging)
        return false;
    state.Dragging = false;
    *recorded = place + QPoint(mouse.x() - state.GrabX, mouse.y() - state.GrabY);
    return true;
}

} // namespace LayoutDrag
