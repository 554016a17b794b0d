#pragma once
#include <deque>
#include <vector>

#include "platform/component.h"
#include "platform/mesh/splittable.h"

// Queues split requests and runs a few of them each frame, so a swipe through a pile of crates
// spreads its cutting over several frames instead of stalling one.
class SplitScheduler : public Component {
 public:
  int tasksPerFrame = 1;  // below 1 reads as 1

  struct SplitTask {
    Ref<GameObject> target;
    std::vector<CutPlane> planes;
  };

  // The target is cut along the planes when the task's turn comes (the "Split" request then).
  void Enqueue(GameObject* target, std::vector<CutPlane> planes);
  size_t pendingCount() const { return queue_.size(); }
  const std::deque<SplitTask>& tasks() const { return queue_; }
  // Runs up to count tasks now; tasks whose target is gone are dropped without counting.
  void RunTasks(int count);

  void Update() override { RunTasks(tasksPerFrame); }

 private:
  std::deque<SplitTask> queue_;
};
