#pragma once
#include <string>
#include <vector>

#include "platform/component.h"

// A joint that grabs whatever its zone holds and never lets go; a later occupant takes it over.
class TriggerConnection : public Component {
 public:
  Ref<GameObject> trigger;     // carries the zone's IfTrigger
  Ref<GameObject> connection;  // carries the grabbing ConfigurableJoint
  std::vector<std::string> tagList;  // empty: any tag

  void Update() override;
  void SetTriggerConnection();
};
