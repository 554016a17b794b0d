// Designer content: scenes, prefabs and rig templates are registered from here.
