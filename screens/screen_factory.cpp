#include "screens/screen_factory.h"

#include "runtime/game_app.h"
#include "screens/cg_gallery_screen.h"
#include "screens/config_screen.h"
#include "screens/flow_chart_screen.h"
#include "screens/game_screen.h"
#include "screens/sound_screen.h"

std::unique_ptr<Screen> MakeScreen(int id, const ScreenContext& context) {
  switch (id) {
    case kScreenFlowChart:
      return std::make_unique<FlowChartScreen>(context);
    case kScreenGame:
      return std::make_unique<GameScreen>(context);
    case kScreenCgGallery:
      return std::make_unique<CgGalleryScreen>(context);
    case kScreenConfig:
      return std::make_unique<ConfigScreen>(context);
    case kScreenSoundMixer:
      return std::make_unique<SoundScreen>(context);
    default:
      return nullptr;
  }
}
