/*
 * Writes zero flags and an empty address into StoredSettings at start.
 */
#include "match/initialization_value.h"

#include "platform/stored_settings.h"

void InitializationValue::Start() {
  StoredSettings::SetFloat("IfReturnLobby", 0);
  StoredSettings::SetFloat("IfServer", 0);
  StoredSettings::SetString("NetworkAddress", "");
}
