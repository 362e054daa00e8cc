// A main window without a screen: it keeps what the core asked for, in order,
// for tests and for clients that run without a display.
#pragma once
#include <mutex>
#include <string>
#include <vector>

#include "client/core/main_window_port.h"

namespace client {

// Stands in for a window by storing requests instead of drawing them. Most posts append to a
// public vector for their kind, so order is kept within a kind but not between kinds, while title
// and status hold just the latest text. The posting methods, NoticeTexts and Clear share one
// mutex, but direct reads of the public fields bypass it.
class RecordingMainWindow : public MainWindowPort {
 public:
  struct Box {
    std::string text;
    std::string caption;
    uint32_t flags = 0;
  };
  struct Effect {
    ViewEffect effect;
    int32_t x = 0;
    int32_t y = 0;
  };
  struct Chat {
    int32_t sender = 0;
    int32_t addressee = 0;
    std::string text;
  };

  void PostNetNotice(NetNotice notice) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    notices.push_back(std::move(notice));
  }
  void PostMessageBox(std::string text, std::string caption, uint32_t flags) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    boxes.push_back({std::move(text), std::move(caption), flags});
  }
  void PostCommand(uint32_t id) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    commands.push_back(id);
  }
  void PostEffect(ViewEffect effect, int32_t x, int32_t y) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    effects.push_back({effect, x, y});
  }
  void PostChatLine(int32_t sender, int32_t addressee, std::string text) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    chat.push_back({sender, addressee, std::move(text)});
  }
  void ShowFunds(int32_t value) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    funds.push_back(value);
  }
  void SetTitle(std::string text) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    title = std::move(text);
  }
  void SetStatusText(std::string text) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    status = std::move(text);
  }

  // The texts of the notices of one code, in order.
  std::vector<std::string> NoticeTexts(uint32_t code) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The texts are copied, so the caller can use the result after the lock is gone and after a
    // Clear.
    std::vector<std::string> out;
    for (const NetNotice& n : notices) {
      // The payload type is tested first because std::get throws when the variant holds another
      // type; such notices are skipped even if their code matches.
      if (n.code == code && std::holds_alternative<std::string>(n.payload)) out.push_back(std::get<std::string>(n.payload));
    }
    return out;
  }
  // Empties the vectors only: title and status keep their last text.
  void Clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    notices.clear();
    boxes.clear();
    commands.clear();
    effects.clear();
    chat.clear();
    funds.clear();
  }

  // Read these only while no other thread posts.
  std::vector<NetNotice> notices;
  std::vector<Box> boxes;
  std::vector<uint32_t> commands;
  std::vector<Effect> effects;
  std::vector<Chat> chat;
  // Repeats are kept, so showing 500 twice leaves two entries.
  std::vector<int32_t> funds;
  std::string title;
  std::string status;

 private:
  // Mutable so that the const NoticeTexts can lock it.
  mutable std::mutex m_mutex;
};

}  // namespace client
