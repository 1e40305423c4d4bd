// The loading screen's script: a dark panel and a bar that grows with the progress.
class Loading {
  bar = null;

  function OnSetup(ui) {
    local panel = UIAddWindow(ui, 1, 340, 400, 600, 160);
    WindowSetBackgroundColor(panel, 0xFF402010);   // 0xAABBGGRR: a dark blue
    bar = UIAddWindow(ui, 2, 360, 460, 1, 40);
    WindowSetBackgroundColor(bar, 0xFF20C0F0);     // yellow
  }

  function SetProgress(fraction) { WindowSetSize(bar, 1 + 559 * fraction, 40); }
}
