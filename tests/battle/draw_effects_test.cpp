// What drawing a sprite does to the game happens the same whether the frame writes pixels
// or runs draw-free: each effect below, played both ways from a fresh game.
#include <gtest/gtest.h>

#include <functional>

#include "battle/Effects.h"
#include "game/PlayScreen.h"
#include "support/PlayFixture.h"
#include "ui/MenuWidgets.h"

namespace {

struct DrawEffects : PlayFixture {
  // Runs `play` on a fresh game, drawn and then draw-free; what it reports must agree.
  void BothWays(const char* effect, const std::function<std::vector<double>()>& play) {
    std::vector<double> drawn;
    for (const bool pixels : {true, false}) {
      form->DXDraw1.SetDrawsPixels(pixels);
      StartGame(*form);
      Ticks(130);  // past the level banner
      const uint64_t written = form->DXDraw1.BackSurface().PixelsWritten;
      const std::vector<double> seen = play();
      if (pixels) {
        drawn = seen;
        EXPECT_GT(form->DXDraw1.BackSurface().PixelsWritten, written) << effect;
      } else {
        EXPECT_EQ(seen, drawn) << effect;
        EXPECT_EQ(form->DXDraw1.BackSurface().PixelsWritten, written) << effect << ": a pixel was written";
      }
    }
  }
};

TEST_F(DrawEffects, HappenTheSameWithAndWithoutPixels) {
  BothWays("the upper body follows the soldier and takes his aim's pose", [&] {
    Player().X += 37;
    Player().AimAngle = 50;
    Ticks(1);
    const TVerhTela& body = *Player().UpperBody;
    EXPECT_EQ(body.X, Player().X - 1);
    EXPECT_EQ(body.Y, Player().Y - body.Height);
    EXPECT_EQ(body.FramePos, 1);
    return std::vector<double>{body.X, body.Y, body.FramePos};
  });
  BothWays("the head-up display leaves off the play screen", [&] {
    G().GameState = "Menu";
    Ticks(1);
    const double left = CountAlive<TLifes>(*form) + CountAlive<TPolosa1>(*form) + CountAlive<TPolosa2>(*form);
    EXPECT_EQ(left, 0);
    G().GameState = "Game";
    return std::vector<double>{left};
  });
  BothWays("the death overlay leaves, shown, off the play screen", [&] {
    HitPlayer(*form, 1000, false, 0, 0);
    Ticks(1);
    EXPECT_NE(G().DeathScreen, nullptr);
    G().GameState = "Menu";
    Ticks(1);
    EXPECT_EQ(G().DeathScreen, nullptr);
    G().GameState = "Game";
    return std::vector<double>{double(CountAlive<TScrDie>(*form))};
  });
  BothWays("the send box hides off the name entry", [&] {
    G().SendCheckBox->Shown = true;
    Ticks(1);
    EXPECT_FALSE(G().SendCheckBox->Shown);
    return std::vector<double>{double(G().SendCheckBox->Shown)};
  });
}

}  // namespace
