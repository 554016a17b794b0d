/*
 * Holds cut requests in arrival order and hands them to Splittable::SendSplit a few at a time,
 * oldest first.
 */
#include "platform/mesh/split_scheduler.h"

#include <algorithm>

#include "platform/debug.h"

void SplitScheduler::Enqueue(GameObject* target, std::vector<CutPlane> planes) {
  if (!target) {
    Debug::Log("SplitScheduler: a split task without a target is ignored");
    return;
  }
  queue_.push_back(SplitTask{target, std::move(planes)});
}

void SplitScheduler::RunTasks(int count) {
  count = std::max(1, count);
  while (count > 0 && !queue_.empty()) {
    // Taken off the queue before the cut runs, so an onPiece callback may enqueue more.
    SplitTask task = std::move(queue_.front());
    queue_.pop_front();
    GameObject* target = task.target.Get();
    if (!target || !target->IsAlive()) continue;
    Splittable::SendSplit(target, task.planes);
    --count;
  }
}
