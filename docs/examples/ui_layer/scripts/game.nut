// Puts the 2D layer on the stack, takes a picture of the screen and lets the layer say what is
// in it. The grab reads the frame being drawn: ProjectRender draws the whole stack first.
class Game {
  hud = null;
  frames = 0;

  function OnSetup(project) {
    EngineSetFixedDeltaFrame(g_engine, 1.0 / 60);
    hud = ProjectInstantiateScene(project, "hud.nml");
    ProjectAddLayer(project, hud, 1);
  }

  function OnUpdate(project) {
    if (++frames < 10) return;
    ProjectRender(project);
    local shot = PictureNew();
    RendererGrabDisplayToPicture(EngineGetRenderer(g_engine), shot);
    ProjectSceneGetScriptInstance(hud).Report(shot);
    ProjectEnd(project);
  }
}
