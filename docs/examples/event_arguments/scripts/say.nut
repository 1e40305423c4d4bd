// Prints an event's name and what each of its parameters is: an object by its item name, a
// bool, integer or float with its value, a table by its keys; a text as it is (the scene's
// script names its scene so).
function Describe(value) {
  switch (typeof value) {
    case "bool": return "bool " + value;
    case "integer": return "integer " + value;
    case "float": return "float " + format("%.2f", value);
    case "string": return value;
    case "table":
      local keys = [];
      foreach (key, v in value) keys.push(key);
      keys.sort();
      local text = "table";
      foreach (key in keys) text += " " + key;
      return text;
  }
  return "item '" + ItemGetName(value) + "'";
}

// Each event once, the first time it comes.
if (!("g_said" in getroottable())) ::g_said <- {};
function Say(who, event, parameters) {
  if ((who + event) in ::g_said) return;
  ::g_said[who + event] <- true;
  local text = "";
  foreach (value in parameters) text += (text == "" ? "" : ", ") + Describe(value);
  print(who + ": " + event + "(" + text + ")");
}
