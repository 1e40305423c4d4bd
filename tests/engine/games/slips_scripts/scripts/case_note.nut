// An include named on the command line in another letter case (-I Scripts/Case_Note.NUT).
print("Note: included");
