// On the first frame: merges the two crates and prints the merged geometry's bounds, the union
// of the crates' bounds in the world (the corners of each crate's geometry bounds carried by its
// world matrix), and whether they agree to a thousandth; then ends.
function Text(box) {
  return format("%.3f %.3f %.3f to %.3f %.3f %.3f", box.min.x, box.min.y, box.min.z, box.max.x, box.max.y, box.max.z);
}

function Near(a, b) {
  return fabs(a.x - b.x) <= 0.001 && fabs(a.y - b.y) <= 0.001 && fabs(a.z - b.z) <= 0.001;
}

function GeometryBounds(item) {
  return GeometryGetMinMax(ObjectGetGeometry(ItemCastToObject(item)));
}

// Grows box by the world corners of the item's geometry bounds.
function Enclose(box, item) {
  local local_box = GeometryBounds(item), m = ItemGetMatrix(item);
  foreach (x in [local_box.min.x, local_box.max.x])
    foreach (y in [local_box.min.y, local_box.max.y])
      foreach (z in [local_box.min.z, local_box.max.z]) {
        local p = Vector(x, y, z) * m;
        if (box.min == null) { box.min = Vector(p.x, p.y, p.z); box.max = Vector(p.x, p.y, p.z); continue; }
        box.min = Vector(p.x < box.min.x ? p.x : box.min.x, p.y < box.min.y ? p.y : box.min.y, p.z < box.min.z ? p.z : box.min.z);
        box.max = Vector(p.x > box.max.x ? p.x : box.max.x, p.y > box.max.y ? p.y : box.max.y, p.z > box.max.z ? p.z : box.max.z);
      }
}

class Merge {
  function OnUpdate(scene) {
    local left = SceneFindItem(scene, "left"), right = SceneFindItem(scene, "right");
    local merged = SceneMergeItems(scene, left, right);
    local bounds = GeometryBounds(merged);
    local union = {min = null, max = null};
    Enclose(union, left);
    Enclose(union, right);
    print("Merge: merged bounds " + Text(bounds));
    print("Merge: parts' union " + Text(union));
    print("Merge: the merged bounds are the union of the parts': " + (Near(bounds.min, union.min) && Near(bounds.max, union.max)));
    SceneEnd(scene);
  }
}
