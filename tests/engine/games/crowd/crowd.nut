// The crowd's handlers. Some do deep work where they stand, inside the frame's script stages:
// the first walker drops a chain of g_links tables in its tenth update, the second keeps one
// through a collection in its fifth logic call, the gate compiles a source nested 900 deep (and
// one nested past the compiler's bound of 1,000, an error its try catches) when the first walker
// enters it, and the ball drops a chain of arrays when it first touches the floor.

function TableChain(n) {
  local t = null;
  for (local i = 0; i < n; i++) t = {next = t};
  return t;
}

function Links(t) {
  local count = 0;
  for (; t != null; count++) t = typeof t == "table" ? t.next : t[0];
  return count;
}

// "1" in n pairs of parentheses, 100 opened on a line.
function Nested(n) {
  local text = "return ";
  for (local i = 0; i < n; i++) text += (i % 100 == 99) ? "(\n" : "(";
  text += "1";
  for (local i = 0; i < n; i++) text += ")";
  return text + ";";
}

class Walker {
  index = -1;
  updates = 0;
  logic = 0;

  function OnUpdate(item) {
    if (!g_awake) return;
    updates++;
    if (index == 0 && updates == 10) {
      local t = TableChain(g_links);
      t = null;
      print("Walker 0: a chain of " + g_links + " tables dropped in an update");
    }
    if (g_work == "runaway" && index == 5000 && updates == 3) {
      print("Walker 5000: looping");
      try {
        while (true) {}
      } catch (e) {
        print("Walker 5000: caught " + e);
      }
    }
  }

  function OnLogicUpdate(item, period) {
    if (!g_awake) return;
    logic++;
    if (index == 1 && logic == 5) {
      local t = TableChain(g_links);
      collectgarbage();
      print("Walker 1: " + Links(t) + " links kept through a collection in a logic call");
    }
  }
}

class Gate {
  function OnItemEnter(trigger, item) {
    print("Gate: " + ItemGetName(item) + " entered");
    print("Gate: a source nested 900 deep gives " + compilestring(Nested(900), "nested")());
    try {
      compilestring(Nested(1001), "too_deep");
      print("Gate: a source nested 1001 deep compiled");
    } catch (e) {
      print("Gate: a source nested 1001 deep: " + e);
    }
  }
}

class Ball {
  touched = false;

  function OnCollision(item, other) {
    if (touched) return;
    touched = true;
    local t = null;
    for (local i = 0; i < g_links; i++) t = [t];
    t = null;
    print("Ball: touched the " + ItemGetName(other) + ", a chain of " + g_links + " arrays dropped");
  }
}
