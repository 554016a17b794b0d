#pragma once
#include "platform/component.h"

class Text;

// Shows the network role: "ip地址：<host>  服务器" or "  客户端", or how many holders there are.
class TextShow : public Component {
 public:
  Ref<Text> text;

  void Start() override;

  bool WantsUpdate() const override { return false; }
};
