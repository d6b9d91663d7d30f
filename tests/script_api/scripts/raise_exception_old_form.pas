program OldForm;
// With the SysUtils plug-in installed the two-argument form is gone.
begin
  RaiseException(erCustomError, 'x');
end.
// expect-compile-error: Type mismatch
