// The chat window: made as an object when the world is created, as a window
// on first use. Its lines, recipients and input come with the game.
#pragma once

class CGameController;

class CChatWindow {
 public:
  explicit CChatWindow(CGameController* controller) : m_controller(controller) {}
  bool HasWindow() const { return false; }
  CGameController* Controller() const { return m_controller; }

 private:
  CGameController* m_controller;
};
