#!/usr/bin/env python3
"""Reads the demo's yard back from its window, from outside the player, and checks what it shows
where the fixed camera sees it: the checker ground in both of its colours, the two crates at
rest in their wood colour, the ball in one of its colours (red or yellow checks tinted by a
colour that turns with time; it rolls across the right of the view), and the smoke over the
turntable with soft edges against the sky. Regions are given in 800 x 600 window pixels and
scaled to the window's size.

  check_demo_pixels.py --window <X window id> --pid <player's process id> [--keep <picture.png>]
      Grabs the window again and again while the player is alive, until every probe has passed
      in some grab (the bodies fall and the ball rolls: the probes need not pass in one grab).
      Exit code 0 then; 1 with each probe's last measure once the player has ended.
  check_demo_pixels.py --file <picture>
      Measures one picture of the window and says which probes pass.
Needs PIL (Debian's python3-pil, for /usr/bin/python3) and xdotool.
"""
import colorsys
import os
import subprocess
import sys
import time

from PIL import Image, ImageGrab

SKY = (102, 161, 240)


def hsv(pixel):
    """Hue in degrees, saturation 0 to 1, value 0 to 255."""
    h, s, v = colorsys.rgb_to_hsv(pixel[0] / 255.0, pixel[1] / 255.0, pixel[2] / 255.0)
    return h * 360.0, s, v * 255.0


def is_wood(pixel):
    h, s, v = hsv(pixel)
    return 15.0 <= h <= 40.0 and s >= 0.5 and 60.0 <= v <= 235.0


def is_ball(pixel):
    """Red or yellow checks under a tint: saturated, bright, its hue away from the wood's and
    the ground's (between the two checks' hues one of them is always out of the wood's band)."""
    h, s, v = hsv(pixel)
    return s >= 0.55 and v >= 90.0 and (h < 12.0 or 45.0 < h <= 150.0)


def is_light_check(pixel):
    h, s, v = hsv(pixel)
    return s <= 0.2 and v >= 150.0


def is_dark_check(pixel):
    h, s, v = hsv(pixel)
    return 190.0 <= h <= 235.0 and 0.2 <= s <= 0.7 and 60.0 <= v <= 160.0


def count(picture, box, test, step=1):
    """The pixels of the box that pass the test, every step-th pixel along each side."""
    region = picture.crop(box)
    if step > 1:
        region = region.resize((region.width // step, region.height // step), Image.NEAREST)
    return sum(1 for p in region.getdata() if test(p)) * step * step


def smoke_measure(picture, box):
    """The smoke over the sky: how far each pixel the smoke greys (red up, blue down, no further
    than white) is from the sky's colour. Soft edges give a spread of small differences around the
    strong ones; a flat square gives a few values."""
    smoke = []
    for p in picture.crop(box).getdata():
        difference = sum(abs(a - b) for a, b in zip(p, SKY))
        if 6 < difference <= 270 and p[0] >= SKY[0] - 4 and p[2] <= SKY[2] + 4:
            smoke.append(difference)
    strongest = max(smoke) if smoke else 0
    faint = sum(1 for d in smoke if d < strongest / 2)
    return len(smoke), len(set(smoke)), faint, strongest


def scaled(box, width, height):
    return (box[0] * width // 800, box[1] * height // 600, box[2] * width // 800, box[3] * height // 600)


def probes(picture):
    """Each probe's name, whether it passes and what was measured."""
    w, h = picture.size
    results = []
    ground = scaled((0, 420, 800, 590), w, h)
    area = (ground[2] - ground[0]) * (ground[3] - ground[1])
    light, dark = count(picture, ground, is_light_check, 3), count(picture, ground, is_dark_check, 3)
    results.append(('checker ground', light > area // 5 and dark > area // 5,
                    '%d light and %d dark check pixels of %d' % (light, dark, area)))
    for name, box in (('left crate', (300, 280, 360, 340)), ('right crate', (500, 285, 555, 345))):
        box = scaled(box, w, h)
        area = (box[2] - box[0]) * (box[3] - box[1])
        wood = count(picture, box, is_wood)
        results.append((name, wood > area // 2, '%d wood pixels of %d' % (wood, area)))
    ball = count(picture, scaled((440, 250, 800, 540), w, h), is_ball)
    results.append(('ball', ball >= 300, '%d pixels in its colours' % ball))
    # Right of the ball's fall, which crosses the sky above the right crate.
    smoke, levels, faint, strongest = smoke_measure(picture, scaled((575, 60, 720, 200), w, h))
    results.append(('smoke', smoke >= 300 and levels >= 20 and faint >= smoke // 4 and strongest >= 40,
                    '%d pixels off the sky, %d levels, %d fainter than half the strongest (%d)' %
                    (smoke, levels, faint, strongest)))
    return results


def grab(window):
    """The window's picture from the X display, or None when it cannot be had."""
    try:
        out = subprocess.run(['xdotool', 'getwindowgeometry', '--shell', window], capture_output=True,
                             text=True, timeout=60).stdout
    except subprocess.TimeoutExpired:
        return None
    values = dict(line.split('=', 1) for line in out.split() if '=' in line)
    try:
        x, y, w, h = (int(values[k]) for k in ('X', 'Y', 'WIDTH', 'HEIGHT'))
    except (KeyError, ValueError):
        return None
    return ImageGrab.grab(bbox=(x, y, x + w, y + h), xdisplay=os.environ.get('DISPLAY')).convert('RGB')


def alive(pid):
    try:
        os.kill(pid, 0)
    except OSError:
        return False
    # A process that has ended but not been waited for is no longer drawing.
    try:
        with open('/proc/%d/stat' % pid) as f:
            return f.read().split(')')[-1].split()[0] != 'Z'
    except OSError:
        return False


def main():
    args = sys.argv[1:]
    if len(args) == 2 and args[0] == '--file':
        results = probes(Image.open(args[1]).convert('RGB'))
        for name, passed, measure in results:
            print('%-15s %s: %s' % (name, 'passes' if passed else 'FAILS', measure))
        return 0 if all(passed for _, passed, _ in results) else 1
    options = dict(zip(args[0::2], args[1::2]))
    if '--window' not in options or '--pid' not in options:
        print(__doc__)
        return 2
    window, pid, keep = options['--window'], int(options['--pid']), options.get('--keep')
    seen = {}
    last = []
    grabs = 0
    while alive(pid):
        picture = grab(window)
        if picture is None:
            time.sleep(0.2)
            continue
        grabs += 1
        last = probes(picture)
        for name, passed, measure in last:
            if passed and name not in seen:
                seen[name] = measure
                print('grab %d: %s seen (%s)' % (grabs, name, measure))
        if keep:
            picture.save(keep)
        if len(seen) == len(last):
            return 0
    print('the player ended after %d grabs of its window' % grabs)
    for name, passed, measure in last:
        if name not in seen:
            print('never seen: %s; in the last grab %s' % (name, measure))
    return 1


if __name__ == '__main__':
    sys.exit(main())
